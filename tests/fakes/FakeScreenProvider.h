#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Displays/ScreenProviding.h"

namespace orvelle::testing {

// Screens, pointer and events set by the test.
class FakeScreenProvider final : public ScreenProviding {
 public:
  std::vector<ScreenDescription> screenList;
  std::optional<ScreenPoint> pointer;
  int screenParameterObserverCount = 0;
  int wakeObserverCount = 0;

  [[nodiscard]] std::vector<ScreenDescription> screens() const override { return screenList; }
  [[nodiscard]] std::optional<ScreenPoint> pointerLocation() const override { return pointer; }

  [[nodiscard]] Subscription observeScreenParametersChanged(std::function<void()> action) override {
    ++screenParameterObserverCount;
    return add(screenParameterObservers_, std::move(action));
  }
  [[nodiscard]] Subscription observeWake(std::function<void()> action) override {
    ++wakeObserverCount;
    return add(wakeObservers_, std::move(action));
  }

  void postScreenParametersChanged() { post(*screenParameterObservers_); }
  void postWake() { post(*wakeObservers_); }

 private:
  using Observers = std::map<int, std::function<void()>>;

  Subscription add(const std::shared_ptr<Observers>& observers, std::function<void()> action) {
    const int key = nextKey_++;
    (*observers)[key] = std::move(action);
    std::weak_ptr<Observers> weak = observers;
    return Subscription([weak, key] {
      if (auto locked = weak.lock()) locked->erase(key);
    });
  }
  static void post(const Observers& observers) {
    auto copy = observers;
    for (auto& [key, action] : copy) action();
  }

  int nextKey_ = 1;
  std::shared_ptr<Observers> screenParameterObservers_ = std::make_shared<Observers>();
  std::shared_ptr<Observers> wakeObservers_ = std::make_shared<Observers>();
};

}  // namespace orvelle::testing
