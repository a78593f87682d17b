#pragma once

#include <functional>
#include <string>

namespace orvelle {

// The platform's thermal state, from cool to about to throttle hard.
enum class ThermalState { nominal, fair, serious, critical };

// What the platform tells the condition monitor about the machine.
enum class SystemConditionEvent {
  displaysDidSleep,
  displaysDidWake,
  sessionDidResignActive,
  sessionDidBecomeActive,
  screenIsLocked,
  screenIsUnlocked,
  powerStateDidChange,    // Low Power Mode may have changed
  thermalStateDidChange,  // the thermal state may have changed
};

// The platform's side of the system condition monitor: readings of the
// current state and the events that tell of changes. Readings may start out
// unknown (the sources answer asynchronously); they then read as false or
// nominal, and the source reports the value, once known, through the same
// events as a change.
class SystemConditionEvents {
 public:
  using EventHandler = std::function<void(SystemConditionEvent event, const std::string& eventName)>;

  virtual ~SystemConditionEvents() = default;

  // Whether the power now comes from a battery.
  [[nodiscard]] virtual bool powerSourceIsBattery() const = 0;
  [[nodiscard]] virtual bool lowPowerModeEnabled() const = 0;
  [[nodiscard]] virtual ThermalState thermalState() const = 0;
  // Whether this login session's screen is locked.
  [[nodiscard]] virtual bool sessionScreenIsLocked() const = 0;

  // Starts delivering events to `handler`, each with the platform's name for
  // it (a D-Bus signal or property, for instance). Called once.
  virtual void observe(EventHandler handler) = 0;

  // Starts learning the current readings and calls `ready` once they are all
  // known, or once the platform stops waiting for a source that does not
  // answer, so a hung service cannot hold start-up. What is learnt before
  // `ready` is the initial state, not a change: no event tells of it.
  virtual void learnInitialReadings(std::function<void()> ready) = 0;

  // Calls `changed` whenever the power source may have changed. When no watch
  // can be set up, calls `unavailable` once instead (possibly later, as the
  // platform answers).
  virtual void watchPowerSource(std::function<void()> changed, std::function<void()> unavailable) = 0;
};

}  // namespace orvelle
