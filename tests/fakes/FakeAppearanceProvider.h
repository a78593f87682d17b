#pragma once

#include <functional>
#include <optional>

#include "Displays/AppearanceProviding.h"
#include "Foundation/ObserverList.h"

namespace orvelle::testing {

// Dark mode and accent colour set by the test; postChange() tells the observers.
class FakeAppearanceProvider final : public AppearanceProviding {
 public:
  bool dark = false;
  std::optional<AccentComponents> accent;
  int observerCount = 0;

  [[nodiscard]] bool darkMode() const override { return dark; }
  [[nodiscard]] std::optional<AccentComponents> accentColor() const override { return accent; }
  [[nodiscard]] Subscription observeChanges(std::function<void()> action) override {
    ++observerCount;
    return observers_.add(std::move(action));
  }

  void postChange() { observers_.notify(); }

 private:
  ObserverList<> observers_;
};

}  // namespace orvelle::testing
