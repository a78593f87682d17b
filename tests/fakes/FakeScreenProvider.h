/*
 * Lets a test set the screens and pointer location and fire screen-parameter and wake events by
 * hand through two separate ObserverLists. Each observe call is counted, and the count never drops
 * when a subscription ends, so it measures registrations rather than live observers.
 */
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Displays/ScreenProviding.h"
#include "Foundation/ObserverList.h"

namespace orvelle::testing {

// Screens, pointer and events set by the test.
class FakeScreenProvider final : public ScreenProviding {
 public:
  std::vector<ScreenDescription> screenList;
  // Left empty, pointerLocation() reports no location.
  std::optional<ScreenPoint> pointer;
  int screenParameterObserverCount = 0;
  int wakeObserverCount = 0;

  [[nodiscard]] std::vector<ScreenDescription> screens() const override { return screenList; }
  [[nodiscard]] std::optional<ScreenPoint> pointerLocation() const override { return pointer; }

  [[nodiscard]] Subscription observeScreenParametersChanged(std::function<void()> action) override {
    ++screenParameterObserverCount;
    return screenParameterObservers_.add(std::move(action));
  }
  [[nodiscard]] Subscription observeWake(std::function<void()> action) override {
    ++wakeObserverCount;
    return wakeObservers_.add(std::move(action));
  }

  // Notifies only screen-parameter observers; wake observers are untouched.
  void postScreenParametersChanged() { screenParameterObservers_.notify(); }
  void postWake() { wakeObservers_.notify(); }

 private:
  ObserverList<> screenParameterObservers_;
  ObserverList<> wakeObservers_;
};

}  // namespace orvelle::testing
