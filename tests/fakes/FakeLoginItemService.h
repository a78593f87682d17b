#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Services/LoginItemService.h"

namespace orvelle::testing {

// A login-item record in memory; a failure set by the test is returned by the
// next call and leaves the status as it was.
class FakeLoginItemService final : public LoginItemService {
 public:
  std::optional<std::string> registerItem() override { return change("register", LoginItemStatus::enabled); }
  std::optional<std::string> unregisterItem() override { return change("unregister", LoginItemStatus::notRegistered); }
  [[nodiscard]] LoginItemStatus readStatus() const override { return current; }

  LoginItemStatus current = LoginItemStatus::notRegistered;
  std::optional<std::string> nextFailure;
  std::vector<std::string> calls;

 private:
  std::optional<std::string> change(const char* call, LoginItemStatus result) {
    calls.push_back(call);
    if (auto failure = std::exchange(nextFailure, std::nullopt)) return failure;
    current = result;
    return std::nullopt;
  }
};

}  // namespace orvelle::testing
