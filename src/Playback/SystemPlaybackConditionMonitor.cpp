/*
 * Keeps six condition flags current. start() seeds the battery, Low Power Mode, thermal and lock
 * readings from SystemConditionEvents, then routes observed events through handle() and
 * power-source changes through powerSourceChanged(). Low Power Mode and thermal state are always
 * re-read together by refreshPowerState(). Each handler updates the observable fields and then
 * calls onConditionsChanged_, if one was set. Every callback handed to the platform is wrapped by
 * lifetime_.guard, and the destructor ends that token.
 */
#include "Playback/SystemPlaybackConditionMonitor.h"

#include <string>

namespace orvelle {

SystemPlaybackConditionMonitor::SystemPlaybackConditionMonitor(SystemConditionEvents& events)
    : events_(events) {}

SystemPlaybackConditionMonitor::~SystemPlaybackConditionMonitor() { lifetime_.end(); }

void SystemPlaybackConditionMonitor::start() {
  // started_ turns a second call into a no-op, so the platform's observe() is called once, as its
  // contract asks.
  if (started_) return;
  started_ = true;

  // screensAsleep_ and sessionActive_ are not read here; they keep their defaults (false, true)
  // until their first event.
  onBattery_.set(events_.powerSourceIsBattery());
  refreshPowerState();
  screenLocked_.set(events_.sessionScreenIsLocked());

  events_.observe(lifetime_.guard([](SystemPlaybackConditionMonitor& self, SystemConditionEvent event, const std::string& eventName) {
    self.handle(event, eventName);
  }));
  events_.watchPowerSource(lifetime_.guard([](SystemPlaybackConditionMonitor& self) { self.powerSourceChanged(); }),
                           lifetime_.guard([](SystemPlaybackConditionMonitor& self) {
                             // onBattery keeps the value read at start; battery changes go unnoticed.
                             self.log_.error("could not create power-source run loop source");
                           }));

  log_.info(std::string("system condition monitoring started (battery: ") + logBool(onBattery_) +
            ", low power: " + logBool(lowPowerModeEnabled_) + ")");
}

void SystemPlaybackConditionMonitor::handle(SystemConditionEvent event, const std::string& eventName) {
  switch (event) {
    case SystemConditionEvent::displaysDidSleep: screensAsleep_.set(true); break;
    case SystemConditionEvent::displaysDidWake: screensAsleep_.set(false); break;
    case SystemConditionEvent::sessionDidResignActive: sessionActive_.set(false); break;
    case SystemConditionEvent::sessionDidBecomeActive: sessionActive_.set(true); break;
    case SystemConditionEvent::screenIsLocked: screenLocked_.set(true); break;
    case SystemConditionEvent::screenIsUnlocked: screenLocked_.set(false); break;
    case SystemConditionEvent::powerStateDidChange:
    // Either event re-reads both Low Power Mode and thermal state, since the event does not say
    // which one moved.
    case SystemConditionEvent::thermalStateDidChange: refreshPowerState(); break;
  }
  log_.debug("condition changed: " + eventName);
  // Told after every event, also one that changed nothing.
  if (onConditionsChanged_) onConditionsChanged_();
}

void SystemPlaybackConditionMonitor::powerSourceChanged() {
  // Unlike handle(), the callback runs here only when the battery flag really changed.
  const bool before = onBattery_;
  onBattery_.set(events_.powerSourceIsBattery());
  if (onBattery_ == before) return;
  log_.info(std::string("power source changed (battery: ") + logBool(onBattery_) + ")");
  if (onConditionsChanged_) onConditionsChanged_();
}

void SystemPlaybackConditionMonitor::refreshPowerState() {
  lowPowerModeEnabled_.set(events_.lowPowerModeEnabled());
  const ThermalState thermal = events_.thermalState();
  // Only serious and critical count; nominal and fair leave the flag false.
  thermalStateIsSerious_.set(thermal == ThermalState::serious || thermal == ThermalState::critical);
}

}  // namespace orvelle
