#pragma once

#include <optional>
#include <string>

namespace orvelle {

// Where the system stands on starting Orvelle at login. Only `enabled` means it
// will start; `disabled` is an entry the person turned off in their desktop's own
// settings (or one that does not apply to this desktop), `damaged` one that
// cannot be read, `cannotStart` one whose program is not there to start.
enum class LoginItemStatus { notRegistered, enabled, disabled, damaged, cannotStart };

// The system's record of login items, which is the only record there is.
class LoginItemService {
 public:
  virtual ~LoginItemService() = default;

  // Each returns a description of what failed, or none on success.
  virtual std::optional<std::string> registerItem() = 0;
  virtual std::optional<std::string> unregisterItem() = 0;
  // Asks the system again each time (a file read, a call): the desktop's own
  // settings may have changed the record since.
  [[nodiscard]] virtual LoginItemStatus readStatus() const = 0;
};

}  // namespace orvelle
