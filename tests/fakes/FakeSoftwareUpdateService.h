/*
 * Stands in for the software update service. Whether a check is possible, and why updates are
 * unavailable, are Observable fields, so setting them notifies the subscribe callbacks. The
 * automatic-check setting is a plain flag whose writes are each logged in order, and
 * checkForUpdates() only counts calls.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Observable.h"
#include "Services/SoftwareUpdateService.h"

namespace orvelle::testing {

// An update service whose answers the test sets; records what it was asked.
class FakeSoftwareUpdateService final : public SoftwareUpdateService {
 public:
  [[nodiscard]] bool canCheckForUpdates() const override { return canCheck.get(); }
  [[nodiscard]] Subscription subscribeCanCheckForUpdates(std::function<void()> onChange) override {
    return canCheck.subscribe(std::move(onChange));
  }
  [[nodiscard]] std::optional<std::string> unavailableReason() const override { return unavailable.get(); }
  [[nodiscard]] Subscription subscribeUnavailableReason(std::function<void()> onChange) override {
    return unavailable.subscribe(std::move(onChange));
  }
  [[nodiscard]] bool automaticallyChecksForUpdates() const override { return automaticChecks; }
  void setAutomaticallyChecksForUpdates(bool enabled) override {
    automaticChecks = enabled;
    automaticChecksWrites.push_back(enabled);
  }
  void checkForUpdates() override { ++checks; }

  // Starts false, so checking is impossible until the test sets it.
  Observable<bool> canCheck{false};
  Observable<std::optional<std::string>> unavailable;
  bool automaticChecks = true;
  std::vector<bool> automaticChecksWrites;
  int checks = 0;
};

}  // namespace orvelle::testing
