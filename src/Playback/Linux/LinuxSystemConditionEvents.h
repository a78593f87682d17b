#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "Foundation/Log.h"
#include "Foundation/Scheduler.h"
#include "Platform/GLibHandles.h"
#include "Playback/Linux/SysfsThermalZones.h"
#include "Playback/SystemConditionEvents.h"

struct _XDisplay;

namespace orvelle {

// The system conditions on a Linux desktop:
// - displays asleep: logind PrepareForSleep, GNOME's DisplayConfig
//   PowerSaveMode, and the X11 DPMS level (polled; X11 only);
// - screen locked: our logind session's LockedHint, its Lock and Unlock
//   signals, and the ActiveChanged signal of org.gnome.ScreenSaver and
//   org.freedesktop.ScreenSaver;
// - session active: our logind session's Active property;
// - battery: UPower's OnBattery;
// - Low Power Mode: GPowerProfileMonitor (power-profiles-daemon's power-saver);
// - thermal state: power-profiles-daemon's PerformanceDegraded and the sysfs
//   thermal zones (polled).
//
// Everything is reached asynchronously, so the readings start out unknown
// (false, nominal). A value learnt later that differs from that is reported
// as an event, and the battery state through the power-source callback, the
// way a change would be. Displays asleep and session active are, like on the
// original platform, not reported until they change. A missing service never
// blocks start-up: it is logged once at the info level and its conditions
// keep their initial values.
class LinuxSystemConditionEvents final : public SystemConditionEvents {
 public:
  struct Options {
    std::string thermalRoot = "/sys/class/thermal";
    bool watchX11DisplayPower = true;
  };

  static constexpr Duration pollInterval = std::chrono::seconds(30);

  explicit LinuxSystemConditionEvents(Scheduler& scheduler);
  LinuxSystemConditionEvents(Scheduler& scheduler, Options options);
  ~LinuxSystemConditionEvents() override;
  LinuxSystemConditionEvents(const LinuxSystemConditionEvents&) = delete;
  LinuxSystemConditionEvents& operator=(const LinuxSystemConditionEvents&) = delete;

  [[nodiscard]] bool powerSourceIsBattery() const override { return onBattery_; }
  [[nodiscard]] bool lowPowerModeEnabled() const override;
  [[nodiscard]] ThermalState thermalState() const override;
  [[nodiscard]] bool sessionScreenIsLocked() const override { return lockedHint_; }

  void observe(EventHandler handler) override;
  void watchPowerSource(std::function<void()> changed, std::function<void()> unavailable) override;

  // Started, and every bus, proxy and call it asked for has answered.
  [[nodiscard]] bool settled() const { return started_ && pendingAnswers_ == 0; }

 private:
  void start();
  void deliver(SystemConditionEvent event, const char* eventName);
  void reportPowerSourceUnavailable();
  void createProxy(GDBusConnection* bus, const char* name, const char* path, const char* interface, GDBusProxyFlags flags,
                   GAsyncReadyCallback callback);

  // What an async bus or proxy request answered. `events` is null when the
  // call was cancelled: the object that started it is gone.
  template <class T>
  struct Answer {
    LinuxSystemConditionEvents* events = nullptr;
    GObjectPtr<T> value;
    std::string error;
  };
  // Finishes a bus or proxy request and counts its answer. On failure logs
  // "<service> not available (<error>)<consequence>", unless `service` is null.
  template <class T>
  static Answer<T> finishRequest(T* (*finishCall)(GAsyncResult*, GError**), GAsyncResult* result, gpointer self, const char* service,
                                 const char* consequence = "");

  // System bus.
  static void onSystemBus(GObject*, GAsyncResult* result, gpointer self);
  static void onLogindManager(GObject*, GAsyncResult* result, gpointer self);
  void findSession(bool byIdentifier);
  static void onSessionPath(GObject* source, GAsyncResult* result, gpointer self);
  static void onSession(GObject*, GAsyncResult* result, gpointer self);
  static void onLogindSignal(GDBusProxy*, const char* sender, const char* signal, GVariant* parameters, gpointer self);
  static void onSessionProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self);
  static void onUPower(GObject*, GAsyncResult* result, gpointer self);
  static void onUPowerProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self);
  static void onUPowerOwner(GObject*, GParamSpec*, gpointer self);
  void readOnBattery();
  static void onPowerProfiles(GObject*, GAsyncResult* result, gpointer self);
  static void onPowerProfilesProperties(GDBusProxy* proxy, GVariant* changed, const char* const* invalidated, gpointer self);
  bool readPerformanceDegraded() const;

  // Session bus.
  static void onSessionBus(GObject*, GAsyncResult* result, gpointer self);
  static void onScreenSaver(GObject*, GAsyncResult* result, gpointer self);
  static void onScreenSaverSignal(GDBusProxy* proxy, const char* sender, const char* signal, GVariant* parameters, gpointer self);
  static void onDisplayConfig(GObject*, GAsyncResult* result, gpointer self);
  static void onDisplayConfigProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self);

  // Local sources.
  static void onPowerSaverChanged(GObject*, GParamSpec*, gpointer self);
  void pollThermalZones();
  void startDisplayPowerPolling();
  void pollDisplayPower();
  [[nodiscard]] bool readDisplayPowerAsleep() const;

  Scheduler& scheduler_;
  Options options_;
  EventHandler handler_;
  std::function<void()> powerSourceChanged_;
  std::function<void()> powerSourceUnavailable_;
  bool started_ = false;
  bool systemBusFailed_ = false;
  bool powerSourceUnavailableReported_ = false;
  bool triedSessionByIdentifier_ = false;
  int pendingAnswers_ = 0;
  int powerProfilesAnswers_ = 0;
  bool powerProfilesSeen_ = false;

  bool onBattery_ = false;
  bool lockedHint_ = false;
  bool performanceDegraded_ = false;
  bool powerSaverEnabled_ = false;
  mutable SysfsThermalZones thermalZones_;
  mutable bool thermalZonesRead_ = false;
  mutable ThermalState sysfsThermalState_ = ThermalState::nominal;
  bool displayPowerAsleep_ = false;
  _XDisplay* x11Display_ = nullptr;

  Logger log_{LogCategory::playbackpolicy};

  ScheduledTaskHandle thermalPoll_;
  ScheduledTaskHandle displayPowerPoll_;
  mutable GObjectPtr<GPowerProfileMonitor> powerProfileMonitor_;
  GObjectPtr<GDBusConnection> systemBus_;
  GObjectPtr<GDBusConnection> sessionBus_;
  GObjectPtr<GDBusProxy> logindManager_;
  GObjectPtr<GDBusProxy> logindSession_;
  GObjectPtr<GDBusProxy> upower_;
  GObjectPtr<GDBusProxy> powerProfiles_[2];
  GObjectPtr<GDBusProxy> screenSavers_[2];
  GObjectPtr<GDBusProxy> displayConfig_;
  SignalConnection powerSaverConnection_;
  SignalConnection managerSignalConnection_;
  SignalConnection sessionSignalConnection_;
  SignalConnection sessionPropertiesConnection_;
  SignalConnection upowerPropertiesConnection_;
  SignalConnection upowerOwnerConnection_;
  SignalConnection powerProfilesConnections_[2];
  SignalConnection screenSaverConnections_[2];
  SignalConnection displayConfigConnection_;
  CancellableOwner cancellable_;
};

}  // namespace orvelle
