#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// The user defaults database: values stored under text keys. The preferences
// live in one data entry.
class UserDefaults {
 public:
  virtual ~UserDefaults() = default;

  // The data stored under `key`; none when nothing is stored there or the
  // stored value is not data.
  [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> dataForKey(const std::string& key) const = 0;

  // Stores `data` under `key`, replacing what was there. Failures are the
  // database's to log; the caller carries on.
  virtual void setData(const std::string& key, std::vector<std::uint8_t> data) = 0;

  // What is stored under `key` could not be used by its reader: keep a copy
  // of the stored bytes before the next write replaces them, so nothing the
  // person had is lost without a trace.
  virtual void keepStoredDataBeforeReplacing(const std::string& key) = 0;
};

}  // namespace orvelle
