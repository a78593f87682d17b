#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Displays/AppearanceProviding.h"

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
    const int key = nextKey_++;
    (*observers_)[key] = std::move(action);
    std::weak_ptr<Observers> weak = observers_;
    return Subscription([weak, key] {
      if (auto locked = weak.lock()) locked->erase(key);
    });
  }

  void postChange() {
    auto copy = *observers_;
    for (auto& [key, action] : copy) action();
  }

 private:
  using Observers = std::map<int, std::function<void()>>;
  int nextKey_ = 1;
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace orvelle::testing
