#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>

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
// - Low Power Mode: power-profiles-daemon's ActiveProfile "power-saver";
// - thermal state: power-profiles-daemon's PerformanceDegraded and the sysfs
//   thermal zones (polled).
//
// Everything is reached asynchronously, so the readings start out unknown
// (false, nominal). learnInitialReadings() waits, at most
// initialReadingsTimeout, for every service to answer, so the first reading
// is the real one. A value learnt later that differs from the unknown start
// is reported as an event, and the battery state through the power-source
// callback, the way a change would be. When a watched service gets a new
// owner (restarted), its state is read again and reported if it changed. Displays asleep and session active are, like on the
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
  static constexpr Duration initialReadingsTimeout = std::chrono::seconds(5);
  // How often, and how far apart, a restarted logind is asked for the session
  // it has not brought back yet.
  static constexpr int sessionRefreshAttempts = 5;
  static constexpr Duration sessionRefreshDelay = std::chrono::seconds(1);

  explicit LinuxSystemConditionEvents(Scheduler& scheduler);
  LinuxSystemConditionEvents(Scheduler& scheduler, Options options);
  ~LinuxSystemConditionEvents() override;
  LinuxSystemConditionEvents(const LinuxSystemConditionEvents&) = delete;
  LinuxSystemConditionEvents& operator=(const LinuxSystemConditionEvents&) = delete;

  [[nodiscard]] bool powerSourceIsBattery() const override { return onBattery_; }
  [[nodiscard]] bool lowPowerModeEnabled() const override { return powerSaverEnabled_; }
  [[nodiscard]] ThermalState thermalState() const override;
  [[nodiscard]] bool sessionScreenIsLocked() const override { return lockedHint_; }

  void learnInitialReadings(std::function<void()> ready) override;
  void observe(EventHandler handler) override;
  void watchPowerSource(std::function<void()> changed, std::function<void()> unavailable) override;

  // Started, and every bus, proxy and call it asked for has answered.
  [[nodiscard]] bool settled() const { return settledExcept(0); }
  // Started, and all but `unanswered` of its requests have answered.
  [[nodiscard]] bool settledExcept(int unanswered) const { return started_ && pendingAnswers_ <= unanswered; }

 private:
  void start();
  void checkSettled();
  void deliver(SystemConditionEvent event, const char* eventName);
  void reportPowerSourceUnavailable();
  void createProxy(GDBusConnection* bus, const char* name, const char* path, const char* interface, GDBusProxyFlags flags,
                   GAsyncReadyCallback callback);

  // What an async bus or proxy request answered. `events` is null when the
  // call was cancelled: the object that started it is gone.
  // Leaving the callback that handled it may settle the readings.
  template <class T>
  struct Answer {
    Answer() = default;
    Answer(Answer&& other) noexcept : events(std::exchange(other.events, nullptr)), value(std::move(other.value)), error(std::move(other.error)) {}
    Answer& operator=(Answer&&) = delete;
    ~Answer() {
      if (events) events->checkSettled();
    }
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
  static void onSessionOwner(GObject*, GParamSpec*, gpointer self);
  void refreshSession();
  static void onSessionRefreshed(GObject* source, GAsyncResult* result, gpointer self);
  static void onUPower(GObject*, GAsyncResult* result, gpointer self);
  static void onUPowerProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self);
  static void onUPowerOwner(GObject*, GParamSpec*, gpointer self);
  void readOnBattery();
  static void onPowerProfiles(GObject*, GAsyncResult* result, gpointer self);
  static void onPowerProfilesProperties(GDBusProxy* proxy, GVariant* changed, const char* const* invalidated, gpointer self);
  static void onPowerProfilesOwner(GObject*, GParamSpec*, gpointer self);
  bool readPerformanceDegraded() const;
  bool readPowerSaver() const;
  void rereadPowerProfiles(const char* eventPrefix);

  // Session bus.
  static void onSessionBus(GObject*, GAsyncResult* result, gpointer self);
  static void onScreenSaver(GObject*, GAsyncResult* result, gpointer self);
  static void onScreenSaverSignal(GDBusProxy* proxy, const char* sender, const char* signal, GVariant* parameters, gpointer self);
  static void onScreenSaverOwner(GObject* proxy, GParamSpec*, gpointer self);
  static void onScreenSaverActive(GObject* source, GAsyncResult* result, gpointer self);
  static void onDisplayConfig(GObject*, GAsyncResult* result, gpointer self);
  static void onDisplayConfigProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self);

  // Local sources.
  void pollThermalZones();
  void startDisplayPowerPolling();
  void pollDisplayPower();
  [[nodiscard]] bool readDisplayPowerAsleep() const;

  Scheduler& scheduler_;
  Options options_;
  EventHandler handler_;
  std::function<void()> initialReadingsReady_;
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
  bool sessionActive_ = true;
  int sessionRefreshAttempts_ = 0;
  bool screenSaverActive_[2] = {false, false};
  bool performanceDegraded_ = false;
  bool powerSaverEnabled_ = false;
  mutable SysfsThermalZones thermalZones_;
  mutable bool thermalZonesRead_ = false;
  mutable ThermalState sysfsThermalState_ = ThermalState::nominal;
  bool displayPowerAsleep_ = false;
  _XDisplay* x11Display_ = nullptr;

  Logger log_{LogCategory::playbackpolicy};

  ScheduledTaskHandle initialReadingsWait_;
  ScheduledTaskHandle sessionRefreshRetry_;
  ScheduledTaskHandle thermalPoll_;
  ScheduledTaskHandle displayPowerPoll_;
  GObjectPtr<GDBusConnection> systemBus_;
  GObjectPtr<GDBusConnection> sessionBus_;
  GObjectPtr<GDBusProxy> logindManager_;
  GObjectPtr<GDBusProxy> logindSession_;
  GObjectPtr<GDBusProxy> upower_;
  GObjectPtr<GDBusProxy> powerProfiles_[2];
  GObjectPtr<GDBusProxy> screenSavers_[2];
  GObjectPtr<GDBusProxy> displayConfig_;
  SignalConnection managerSignalConnection_;
  SignalConnection sessionSignalConnection_;
  SignalConnection sessionPropertiesConnection_;
  SignalConnection sessionOwnerConnection_;
  SignalConnection upowerPropertiesConnection_;
  SignalConnection upowerOwnerConnection_;
  SignalConnection powerProfilesConnections_[2];
  SignalConnection powerProfilesOwnerConnections_[2];
  SignalConnection screenSaverConnections_[2];
  SignalConnection screenSaverOwnerConnections_[2];
  SignalConnection displayConfigConnection_;
  CancellableOwner cancellable_;
};

}  // namespace orvelle
