#pragma once

#include <functional>

namespace orvelle {

// Six facts about the machine, kept current once started.
class SystemPlaybackConditionProviding {
 public:
  virtual ~SystemPlaybackConditionProviding() = default;

  [[nodiscard]] virtual bool screensAsleep() const = 0;
  [[nodiscard]] virtual bool screenLocked() const = 0;
  [[nodiscard]] virtual bool sessionActive() const = 0;
  [[nodiscard]] virtual bool onBattery() const = 0;
  [[nodiscard]] virtual bool lowPowerModeEnabled() const = 0;
  [[nodiscard]] virtual bool thermalStateIsSerious() const = 0;

  // Called on the main thread after a condition may have changed.
  virtual void setOnConditionsChanged(std::function<void()> callback) = 0;

  virtual void start() = 0;
};

}  // namespace orvelle
