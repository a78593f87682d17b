#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Preferences/UserDefaults.h"

namespace orvelle::testing {

// User defaults held in memory; counts writes. A key can hold a value that is
// not data, as another program might have left it. Data asked to be kept is
// copied into `kept` when the next write replaces it.
class InMemoryUserDefaults final : public UserDefaults {
 public:
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> dataForKey(const std::string& key) const override {
    auto it = data_.find(key);
    if (it == data_.end() || notData_.count(key)) return std::nullopt;
    return it->second;
  }
  void setData(const std::string& key, std::vector<std::uint8_t> data) override {
    ++writes;
    if (keepRequested_.erase(key) && data_.count(key)) kept[key] = data_[key];
    notData_.erase(key);
    data_[key] = std::move(data);
  }

  void keepStoredDataBeforeReplacing(const std::string& key) override { keepRequested_[key] = true; }

  void storeText(const std::string& key, const std::string& text) { data_[key] = std::vector<std::uint8_t>(text.begin(), text.end()); }
  void storeNonData(const std::string& key) {
    data_[key] = {};
    notData_[key] = true;
  }
  [[nodiscard]] std::optional<std::string> text(const std::string& key) const {
    auto data = dataForKey(key);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
  }

  int writes = 0;
  std::map<std::string, std::vector<std::uint8_t>> kept;

 private:
  std::map<std::string, std::vector<std::uint8_t>> data_;
  std::map<std::string, bool> notData_;
  std::map<std::string, bool> keepRequested_;
};

}  // namespace orvelle::testing
