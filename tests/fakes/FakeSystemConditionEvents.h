/*
 * Stands in for the platform event source. The four condition readers return fields the test sets,
 * and each bumps one shared readings counter. observe() and watchPowerSource() keep the latest
 * handlers so that post(), powerSourceChanged() and powerSourceUnavailable() can invoke them. A
 * second registration replaces the earlier handler.
 */
#pragma once

#include <functional>
#include <string>

#include "Playback/SystemConditionEvents.h"

namespace orvelle::testing {

// A platform event source the test drives by hand.
class FakeSystemConditionEvents final : public SystemConditionEvents {
 public:
  [[nodiscard]] bool powerSourceIsBattery() const override {
    ++readings;
    return battery;
  }
  [[nodiscard]] bool lowPowerModeEnabled() const override {
    ++readings;
    return lowPower;
  }
  [[nodiscard]] ThermalState thermalState() const override {
    ++readings;
    return thermal;
  }
  [[nodiscard]] bool sessionScreenIsLocked() const override {
    ++readings;
    return locked;
  }

  // Calls ready synchronously, before this method returns.
  void learnInitialReadings(std::function<void()> ready) override { ready(); }

  void observe(EventHandler handler) override {
    ++observeCalls;
    handler_ = std::move(handler);
  }
  void watchPowerSource(std::function<void()> changed, std::function<void()> unavailable) override {
    ++watchCalls;
    powerSourceChanged_ = std::move(changed);
    unavailable_ = std::move(unavailable);
  }

  // Does nothing if observe() has not been called yet.
  void post(SystemConditionEvent event, const std::string& name) {
    if (handler_) handler_(event, name);
  }
  void powerSourceChanged() {
    if (powerSourceChanged_) powerSourceChanged_();
  }
  void powerSourceUnavailable() {
    if (unavailable_) unavailable_();
  }

  bool battery = false;
  bool lowPower = false;
  ThermalState thermal = ThermalState::nominal;
  bool locked = false;
  mutable int readings = 0;
  int observeCalls = 0;
  int watchCalls = 0;

 private:
  EventHandler handler_;
  std::function<void()> powerSourceChanged_;
  std::function<void()> unavailable_;
};

}  // namespace orvelle::testing
