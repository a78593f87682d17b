#pragma once

#include <functional>
#include <memory>

#include "Foundation/LifetimeToken.h"
#include "Foundation/Log.h"
#include "Foundation/Observable.h"
#include "Playback/SystemConditionEvents.h"
#include "Playback/SystemPlaybackConditionProviding.h"

namespace orvelle {

// Keeps the six system conditions current from the platform's events and
// tells the session coordinator when they may have changed.
class SystemPlaybackConditionMonitor final : public SystemPlaybackConditionProviding {
 public:
  // Reads nothing and observes nothing until start().
  explicit SystemPlaybackConditionMonitor(SystemConditionEvents& events);
  ~SystemPlaybackConditionMonitor() override;

  [[nodiscard]] bool screensAsleep() const override { return screensAsleep_.get(); }
  [[nodiscard]] bool screenLocked() const override { return screenLocked_.get(); }
  [[nodiscard]] bool sessionActive() const override { return sessionActive_.get(); }
  [[nodiscard]] bool onBattery() const override { return onBattery_.get(); }
  [[nodiscard]] bool lowPowerModeEnabled() const override { return lowPowerModeEnabled_.get(); }
  [[nodiscard]] bool thermalStateIsSerious() const override { return thermalStateIsSerious_.get(); }

  void setOnConditionsChanged(std::function<void()> callback) override { onConditionsChanged_ = std::move(callback); }

  // Reads the initial state and starts observing; a second call does nothing.
  void start() override;

  // The conditions as observable values, for views that follow them.
  Observable<bool>& screensAsleepValue() { return screensAsleep_; }
  Observable<bool>& screenLockedValue() { return screenLocked_; }
  Observable<bool>& sessionActiveValue() { return sessionActive_; }
  Observable<bool>& onBatteryValue() { return onBattery_; }
  Observable<bool>& lowPowerModeEnabledValue() { return lowPowerModeEnabled_; }
  Observable<bool>& thermalStateIsSeriousValue() { return thermalStateIsSerious_; }

 private:
  void handle(SystemConditionEvent event, const std::string& eventName);
  void powerSourceChanged();
  void refreshPowerState();

  Observable<bool> screensAsleep_{false};
  Observable<bool> screenLocked_{false};
  Observable<bool> sessionActive_{true};
  Observable<bool> onBattery_{false};
  Observable<bool> lowPowerModeEnabled_{false};
  Observable<bool> thermalStateIsSerious_{false};
  std::function<void()> onConditionsChanged_;
  bool started_ = false;
  SystemConditionEvents& events_;
  Logger log_{LogCategory::playbackpolicy};
  // Event handlers are guarded: after the monitor is gone they do nothing.
  LifetimeToken<SystemPlaybackConditionMonitor> lifetime_{*this};
};

}  // namespace orvelle
