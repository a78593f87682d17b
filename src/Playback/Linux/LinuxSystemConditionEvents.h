#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "Foundation/Log.h"
#include "Foundation/Scheduler.h"
#include "Platform/GLibHandles.h"
#include "Platform/LogindSleepSignal.h"
#include "Playback/Linux/LogindSessionWatcher.h"
#include "Playback/Linux/MutterDisplayPowerWatcher.h"
#include "Playback/Linux/PendingRequests.h"
#include "Playback/Linux/PowerProfilesWatcher.h"
#include "Playback/Linux/ScreenSaverWatcher.h"
#include "Playback/Linux/SysfsThermalZones.h"
#include "Playback/Linux/UPowerWatcher.h"
#include "Playback/Linux/X11DpmsPoller.h"
#include "Playback/SystemConditionEvents.h"

namespace orvelle {

// The system conditions on a Linux desktop, composed of one watcher per
// source:
// - displays asleep: logind PrepareForSleep (LogindSessionWatcher, through
//   the shared LogindSleepSignal), GNOME's DisplayConfig PowerSaveMode
//   (MutterDisplayPowerWatcher) and the X11 DPMS level (X11DpmsPoller);
// - screen locked: our logind session (LogindSessionWatcher) and the screen
//   savers' ActiveChanged (ScreenSaverWatcher);
// - session active: our logind session's Active;
// - battery: UPower's OnBattery (UPowerWatcher);
// - Low Power Mode and thermal pressure: power-profiles-daemon
//   (PowerProfilesWatcher) and the sysfs thermal zones (polled).
//
// Everything is reached asynchronously, so the readings start out unknown
// (false, nominal). learnInitialReadings() waits, at most
// initialReadingsTimeout, for every service to answer, so the first reading
// is the real one. A value learnt later that differs from the unknown start
// is reported as an event, and the battery state through the power-source
// callback, the way a change would be. A missing service never blocks
// start-up: it is logged once at the info level and its conditions keep
// their initial values.
class LinuxSystemConditionEvents final : public SystemConditionEvents {
 public:
  struct Options {
    std::string thermalRoot = "/sys/class/thermal";
    bool watchX11DisplayPower = true;
  };

  static constexpr Duration pollInterval = std::chrono::seconds(30);
  static constexpr Duration initialReadingsTimeout = std::chrono::seconds(5);

  LinuxSystemConditionEvents(Scheduler& scheduler, LogindSleepSignal& sleepSignal);
  LinuxSystemConditionEvents(Scheduler& scheduler, LogindSleepSignal& sleepSignal, Options options);
  ~LinuxSystemConditionEvents() override;
  LinuxSystemConditionEvents(const LinuxSystemConditionEvents&) = delete;
  LinuxSystemConditionEvents& operator=(const LinuxSystemConditionEvents&) = delete;

  [[nodiscard]] bool powerSourceIsBattery() const override { return upower_ && upower_->onBattery(); }
  [[nodiscard]] bool lowPowerModeEnabled() const override { return powerProfiles_ && powerProfiles_->powerSaverEnabled(); }
  [[nodiscard]] ThermalState thermalState() const override;
  [[nodiscard]] bool sessionScreenIsLocked() const override { return logind_ && logind_->screenLocked(); }

  void learnInitialReadings(std::function<void()> ready) override;
  void observe(EventHandler handler) override;
  void watchPowerSource(std::function<void()> changed, std::function<void()> unavailable) override;

  // Started, and every bus, proxy and call it asked for has answered.
  [[nodiscard]] bool settled() const { return settledExcept(0); }
  // Started, and all but `unanswered` of its requests have answered.
  [[nodiscard]] bool settledExcept(int unanswered) const { return started_ && requests_.count() <= unanswered; }

 private:
  void start();
  void checkSettled();
  void deliver(SystemConditionEvent event, const char* eventName);
  void powerSourceChanged();
  void reportPowerSourceUnavailable();
  void pollThermalZones();
  static void onSystemBus(GObject*, GAsyncResult* result, gpointer self);
  static void onSessionBus(GObject*, GAsyncResult* result, gpointer self);

  Scheduler& scheduler_;
  LogindSleepSignal& sleepSignal_;
  Options options_;
  EventHandler handler_;
  std::function<void()> initialReadingsReady_;
  std::function<void()> powerSourceChanged_;
  std::function<void()> powerSourceUnavailable_;
  bool started_ = false;
  bool systemBusFailed_ = false;
  bool powerSourceUnavailableReported_ = false;
  PendingRequests requests_{[this] { checkSettled(); }};

  mutable SysfsThermalZones thermalZones_;
  mutable bool thermalZonesRead_ = false;
  mutable ThermalState sysfsThermalState_ = ThermalState::nominal;

  Logger log_{LogCategory::playbackpolicy};

  std::unique_ptr<LogindSessionWatcher> logind_;
  std::unique_ptr<UPowerWatcher> upower_;
  std::unique_ptr<PowerProfilesWatcher> powerProfiles_;
  std::unique_ptr<ScreenSaverWatcher> screenSavers_;
  std::unique_ptr<MutterDisplayPowerWatcher> displayConfig_;
  std::unique_ptr<X11DpmsPoller> displayPower_;
  // Last, so they end first.
  ScheduledTaskHandle initialReadingsWait_;
  ScheduledTaskHandle thermalPoll_;
  CancellableOwner cancellable_;
};

}  // namespace orvelle
