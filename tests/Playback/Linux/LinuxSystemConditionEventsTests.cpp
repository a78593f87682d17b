#include "Playback/Linux/LinuxSystemConditionEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "Playback/SystemPlaybackConditionMonitor.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/SharedTestBus.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::DBusMock;
using testing::drainMainContext;
using testing::ManualScheduler;
using testing::sharedTestBus;
using testing::spinUntil;
using testing::TemporaryFolder;
using testing::writeFile;

constexpr double deadline = 20;
const std::string sessionPath = "/org/freedesktop/login1/session/c1";
const char* const sessionInterface = "org.freedesktop.login1.Session";

std::array<bool, 6> conditions(const SystemPlaybackConditionProviding& monitor) {
  return {monitor.screensAsleep(), monitor.screenLocked(), monitor.sessionActive(),
          monitor.onBattery(), monitor.lowPowerModeEnabled(), monitor.thermalStateIsSerious()};
}
constexpr std::array<bool, 6> initialConditions{false, false, true, false, false, false};

class LinuxSystemConditionEventsTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sharedTestBus().isRunning());
    setenv("XDG_SESSION_ID", "c1", 1);
  }

  std::unique_ptr<DBusMock> logindWithSession(bool locked = false) {
    auto logind = DBusMock::logindWithSession(sharedTestBus());
    EXPECT_TRUE(logind->isRunning());
    if (locked) logind->call(sessionPath, sessionInterface, "SetLockedHint", g_variant_new("(b)", TRUE));
    return logind;
  }

  void start(LinuxSystemConditionEvents::Options options = {}) {
    if (options.thermalRoot == "/sys/class/thermal") options.thermalRoot = thermal.path();
    events = std::make_unique<LinuxSystemConditionEvents>(scheduler, sleepSignal, options);
    monitor = std::make_unique<SystemPlaybackConditionMonitor>(*events);
    monitor->setOnConditionsChanged([this] { ++callbacks; });
    monitor->start();
    ASSERT_TRUE(spinUntil([&] { return events->settled(); }, deadline));
    drainMainContext();
  }

  template <class Predicate>
  bool waitFor(Predicate predicate) {
    return spinUntil(predicate, deadline);
  }

  LinuxSystemConditionEvents::Options withoutX11() {
    LinuxSystemConditionEvents::Options options;
    options.watchX11DisplayPower = false;
    return options;
  }

  CapturingLogSink logs;
  ManualScheduler scheduler;
  LogindSleepSignal sleepSignal;
  TemporaryFolder thermal;
  std::unique_ptr<LinuxSystemConditionEvents> events;
  std::unique_ptr<SystemPlaybackConditionMonitor> monitor;
  int callbacks = 0;
};

TEST_F(LinuxSystemConditionEventsTests, LockingTheLogindSessionLocksTheScreenAndCallsBack) {
  auto logind = logindWithSession();
  start(withoutX11());
  EXPECT_FALSE(monitor->screenLocked());

  ASSERT_TRUE(logind->call(sessionPath, sessionInterface, "Lock", nullptr));
  ASSERT_TRUE(waitFor([&] { return monitor->screenLocked(); }));
  EXPECT_EQ(callbacks, 1) << ::testing::PrintToString(logs.messages());
  EXPECT_TRUE(logs.contains("condition changed: org.freedesktop.login1.Session.Lock"));

  ASSERT_TRUE(logind->call(sessionPath, sessionInterface, "Unlock", nullptr));
  ASSERT_TRUE(waitFor([&] { return !monitor->screenLocked(); }));
  EXPECT_TRUE(logs.contains("condition changed: org.freedesktop.login1.Session.Unlock"));

  ASSERT_TRUE(logind->call(sessionPath, sessionInterface, "SetLockedHint", g_variant_new("(b)", TRUE)));
  ASSERT_TRUE(waitFor([&] { return monitor->screenLocked(); }));
  EXPECT_TRUE(logs.contains("condition changed: org.freedesktop.login1.Session.LockedHint"));
  EXPECT_EQ(callbacks, 3);

  // A second report of the same state still reaches the coordinator.
  ASSERT_TRUE(logind->call(sessionPath, sessionInterface, "Lock", nullptr));
  ASSERT_TRUE(waitFor([&] { return callbacks == 4; }));
  EXPECT_TRUE(monitor->screenLocked());
}

TEST_F(LinuxSystemConditionEventsTests, SessionActivityAndSleepComeFromLogind) {
  auto logind = logindWithSession();
  start(withoutX11());

  ASSERT_TRUE(logind->setProperty(sessionPath, sessionInterface, "Active", g_variant_new_boolean(FALSE)));
  ASSERT_TRUE(waitFor([&] { return !monitor->sessionActive(); }));
  EXPECT_TRUE(logs.contains("condition changed: org.freedesktop.login1.Session.Active"));
  ASSERT_TRUE(logind->setProperty(sessionPath, sessionInterface, "Active", g_variant_new_boolean(TRUE)));
  ASSERT_TRUE(waitFor([&] { return monitor->sessionActive(); }));

  GVariant* sleeping[] = {g_variant_new_variant(g_variant_new_boolean(TRUE))};
  ASSERT_TRUE(logind->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                 g_variant_new_array(G_VARIANT_TYPE_VARIANT, sleeping, 1)));
  ASSERT_TRUE(waitFor([&] { return monitor->screensAsleep(); }));
  EXPECT_TRUE(logs.contains("condition changed: org.freedesktop.login1.Manager.PrepareForSleep"));
  GVariant* awake[] = {g_variant_new_variant(g_variant_new_boolean(FALSE))};
  ASSERT_TRUE(logind->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                 g_variant_new_array(G_VARIANT_TYPE_VARIANT, awake, 1)));
  ASSERT_TRUE(waitFor([&] { return !monitor->screensAsleep(); }));
  EXPECT_EQ(callbacks, 4);
}

TEST_F(LinuxSystemConditionEventsTests, SessionThatIsAlreadyLockedIsReportedOnceItsHintIsKnown) {
  auto logind = logindWithSession(true);
  start(withoutX11());
  ASSERT_TRUE(waitFor([&] { return monitor->screenLocked(); }));
  EXPECT_TRUE(logs.contains("condition changed: org.freedesktop.login1.Session.LockedHint"));
  EXPECT_EQ(callbacks, 1);
}

TEST_F(LinuxSystemConditionEventsTests, InitialReadingsAreTheRealOnesAndAreNotReportedAsChanges) {
  auto logind = logindWithSession(true);
  auto upower = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "upower", "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                       R"({"OnBattery": true})");
  auto profiles = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "power_profiles_daemon", "net.hadess.PowerProfiles",
                                         "/net/hadess/PowerProfiles");
  ASSERT_TRUE(upower->isRunning() && profiles->isRunning());
  ASSERT_TRUE(profiles->setProperty("/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", "ActiveProfile", g_variant_new_string("power-saver")));

  events = std::make_unique<LinuxSystemConditionEvents>(scheduler, sleepSignal, withoutX11());
  bool ready = false;
  events->learnInitialReadings([&] { ready = true; });
  ASSERT_TRUE(waitFor([&] { return ready; })) << "the readings never settled";
  monitor = std::make_unique<SystemPlaybackConditionMonitor>(*events);
  monitor->setOnConditionsChanged([this] { ++callbacks; });
  monitor->start();
  drainMainContext();

  EXPECT_TRUE(monitor->screenLocked());
  EXPECT_TRUE(monitor->onBattery());
  EXPECT_TRUE(monitor->lowPowerModeEnabled());
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(logs.contains("system condition monitoring started (battery: true, low power: true)")) << ::testing::PrintToString(logs.messages());
  for (const auto& message : logs.messages()) {
    EXPECT_EQ(message.find("condition changed"), std::string::npos) << message;
    EXPECT_EQ(message.find("power source changed"), std::string::npos) << message;
  }
}

TEST_F(LinuxSystemConditionEventsTests, AServiceThatDoesNotAnswerHoldsTheInitialReadingsOnlyUntilTheBound) {
  auto logind = logindWithSession();
  // logind takes the call and never answers in time.
  ASSERT_TRUE(logind->addMethod("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "GetSession", "s", "o",
                                "__import__('time').sleep(60)"));
  events = std::make_unique<LinuxSystemConditionEvents>(scheduler, sleepSignal, withoutX11());
  bool ready = false;
  events->learnInitialReadings([&] { ready = true; });
  // Everything else answers; logind does not.
  ASSERT_TRUE(waitFor([&] { return events->settledExcept(1); }));
  EXPECT_FALSE(ready);
  scheduler.advance(LinuxSystemConditionEvents::initialReadingsTimeout - std::chrono::milliseconds(1));
  EXPECT_FALSE(ready);
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(ready);
  EXPECT_TRUE(logs.contains("system services did not all answer in time; starting with the readings known so far"));
}

TEST_F(LinuxSystemConditionEventsTests, LogindRestartedUnlockedWhileTheSessionWasLockedIsNoLongerLocked) {
  auto logind = logindWithSession(true);
  start(withoutX11());
  ASSERT_TRUE(waitFor([&] { return monitor->screenLocked(); }));
  const int before = callbacks;

  // The new logind takes its name before its sessions are back, as a
  // restarted service may: the first reading finds no session.
  logind.reset();
  logind = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "logind", "org.freedesktop.login1", "/org/freedesktop/login1");
  ASSERT_TRUE(logind->isRunning());
  ASSERT_TRUE(waitFor([&] { return logs.contains("logind has a new owner; reading the login session again"); }));
  ASSERT_TRUE(waitFor([&] { return logs.count("condition changed: org.freedesktop.login1.Session.LockedHint") == 1 &&
                                   std::any_of(logs.records.begin(), logs.records.end(), [](const LogRecord& r) {
                                     return r.message.rfind("login session not readable yet", 0) == 0;
                                   }); }));
  EXPECT_TRUE(monitor->screenLocked());
  // Back, unlocked.
  logind->call("/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "AddSession", g_variant_new("(ssusb)", "c1", "seat0", 1000u, "user", TRUE));
  scheduler.advance(LogindSessionWatcher::refreshDelay);
  ASSERT_TRUE(waitFor([&] { return !monitor->screenLocked(); })) << ::testing::PrintToString(logs.messages());
  EXPECT_EQ(callbacks, before + 1) << ::testing::PrintToString(logs.messages());
  EXPECT_EQ(logs.count("condition changed: org.freedesktop.login1.Session.LockedHint"), 2);
}

// Locked while running, then logind restarts and brings the session back
// unlocked: the lock must end, however it was announced and whether or not the
// session was back when logind took its name.
struct LockThenRestartCase {
  const char* name;
  bool lockByLockedHint;         // else by the Lock signal alone
  bool sessionBackAtOnce;        // else a moment after logind has its name
};
void PrintTo(const LockThenRestartCase& c, std::ostream* os) { *os << c.name; }

class LogindRestartAfterLockTests : public LinuxSystemConditionEventsTests,
                                    public ::testing::WithParamInterface<LockThenRestartCase> {};

TEST_P(LogindRestartAfterLockTests, ASessionUnlockedWhileLogindWasAwayIsNoLongerLocked) {
  auto logind = logindWithSession();
  start(withoutX11());
  ASSERT_FALSE(monitor->screenLocked());

  if (GetParam().lockByLockedHint) {
    ASSERT_TRUE(logind->call(sessionPath, sessionInterface, "SetLockedHint", g_variant_new("(b)", TRUE)));
  } else {
    ASSERT_TRUE(logind->call(sessionPath, sessionInterface, "Lock", nullptr));
  }
  ASSERT_TRUE(waitFor([&] { return monitor->screenLocked(); }));
  const int afterLock = callbacks;

  logind.reset();
  if (GetParam().sessionBackAtOnce) {
    logind = logindWithSession();
  } else {
    logind = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "logind", "org.freedesktop.login1", "/org/freedesktop/login1");
    ASSERT_TRUE(logind->isRunning());
    ASSERT_TRUE(waitFor([&] {
      return std::any_of(logs.records.begin(), logs.records.end(),
                         [](const LogRecord& r) { return r.message.rfind("login session not readable yet", 0) == 0; });
    })) << ::testing::PrintToString(logs.messages());
    logind->call("/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "AddSession",
                 g_variant_new("(ssusb)", "c1", "seat0", 1000u, "user", TRUE));
    scheduler.advance(LogindSessionWatcher::refreshDelay);
  }
  ASSERT_TRUE(logind->isRunning());
  ASSERT_TRUE(waitFor([&] { return logs.contains("logind has a new owner; reading the login session again"); }));
  // The session may be back only after the first reading (the mock adds it
  // just after taking its name): let the watcher's retries run.
  ASSERT_TRUE(waitFor([&] {
    scheduler.advance(LogindSessionWatcher::refreshDelay);
    return !monitor->screenLocked();
  })) << ::testing::PrintToString(logs.messages());
  EXPECT_GT(callbacks, afterLock);
}

INSTANTIATE_TEST_SUITE_P(
    LockOrders, LogindRestartAfterLockTests,
    ::testing::Values(LockThenRestartCase{"LockSignalThenSessionBackAtOnce", false, true},
                      LockThenRestartCase{"LockSignalThenSessionBackLater", false, false},
                      LockThenRestartCase{"LockedHintThenSessionBackAtOnce", true, true},
                      LockThenRestartCase{"LockedHintThenSessionBackLater", true, false}),
    [](const ::testing::TestParamInfo<LockThenRestartCase>& info) { return std::string(info.param.name); });

TEST_F(LinuxSystemConditionEventsTests, WithoutASessionIdTheSessionIsFoundByProcess) {
  unsetenv("XDG_SESSION_ID");
  auto logind = logindWithSession();
  ASSERT_TRUE(logind->addMethod("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "GetSessionByPID", "u", "o",
                                "ret = '" + sessionPath + "'"));
  start(withoutX11());
  ASSERT_TRUE(logind->call(sessionPath, sessionInterface, "Lock", nullptr));
  ASSERT_TRUE(waitFor([&] { return monitor->screenLocked(); }));
}

TEST_F(LinuxSystemConditionEventsTests, SwitchingToBatteryLogsOnceAndAnUnchangedValueDoesNothing) {
  auto upower = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "upower", "org.freedesktop.UPower", "/org/freedesktop/UPower");
  ASSERT_TRUE(upower->isRunning());
  start(withoutX11());
  EXPECT_FALSE(monitor->onBattery());
  EXPECT_EQ(callbacks, 0);

  ASSERT_TRUE(upower->setProperty("/org/freedesktop/UPower", "org.freedesktop.UPower", "OnBattery", g_variant_new_boolean(TRUE)));
  // The change was queued before the call returned: draining delivers it (and so
  // draining below is enough to show that a repeated value is ignored).
  drainMainContext();
  EXPECT_TRUE(monitor->onBattery());
  EXPECT_EQ(logs.count("power source changed (battery: true)"), 1);
  EXPECT_EQ(callbacks, 1);

  // The mock announces the same value again: nothing to tell.
  ASSERT_TRUE(upower->setProperty("/org/freedesktop/UPower", "org.freedesktop.UPower", "OnBattery", g_variant_new_boolean(TRUE)));
  drainMainContext();
  EXPECT_EQ(logs.count("power source changed (battery: true)"), 1);
  EXPECT_EQ(callbacks, 1);

  ASSERT_TRUE(upower->setProperty("/org/freedesktop/UPower", "org.freedesktop.UPower", "OnBattery", g_variant_new_boolean(FALSE)));
  ASSERT_TRUE(waitFor([&] { return !monitor->onBattery(); }));
  EXPECT_EQ(logs.count("power source changed (battery: false)"), 1);
  EXPECT_EQ(callbacks, 2);
}

TEST_F(LinuxSystemConditionEventsTests, BatteryAtStartIsReportedAsAPowerSourceChangeOnceKnown) {
  auto upower = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "upower", "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                       R"({"OnBattery": true})");
  ASSERT_TRUE(upower->isRunning());
  start(withoutX11());
  EXPECT_TRUE(monitor->onBattery());
  EXPECT_TRUE(logs.contains("system condition monitoring started (battery: false, low power: false)"));
  EXPECT_EQ(logs.count("power source changed (battery: true)"), 1);
  EXPECT_EQ(callbacks, 1);
}

TEST_F(LinuxSystemConditionEventsTests, PowerSaverProfileIsLowPowerModeAndHighTemperatureIsThermalPressure) {
  auto profiles = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "power_profiles_daemon", "net.hadess.PowerProfiles",
                                         "/net/hadess/PowerProfiles");
  ASSERT_TRUE(profiles->isRunning());
  start(withoutX11());
  EXPECT_FALSE(monitor->lowPowerModeEnabled());

  ASSERT_TRUE(profiles->setProperty("/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", "ActiveProfile", g_variant_new_string("power-saver")));
  ASSERT_TRUE(waitFor([&] { return monitor->lowPowerModeEnabled(); }));
  EXPECT_TRUE(logs.contains("condition changed: net.hadess.PowerProfiles.ActiveProfile"));
  EXPECT_GE(callbacks, 1);

  ASSERT_TRUE(profiles->setProperty("/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", "PerformanceDegraded",
                                    g_variant_new_string("high-operating-temperature")));
  ASSERT_TRUE(waitFor([&] { return monitor->thermalStateIsSerious(); }));
  EXPECT_TRUE(logs.contains("condition changed: net.hadess.PowerProfiles.PerformanceDegraded"));

  ASSERT_TRUE(profiles->setProperty("/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", "PerformanceDegraded",
                                    g_variant_new_string("lap-detected")));
  ASSERT_TRUE(waitFor([&] { return !monitor->thermalStateIsSerious(); }));

  ASSERT_TRUE(profiles->setProperty("/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", "ActiveProfile", g_variant_new_string("balanced")));
  ASSERT_TRUE(waitFor([&] { return !monitor->lowPowerModeEnabled(); }));
}

TEST_F(LinuxSystemConditionEventsTests, ScreenSaverActiveChangedLocksAndUnlocks) {
  struct Case {
    const char* name;
    const char* path;
    const char* event;
  };
  const Case cases[] = {
      {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "condition changed: org.gnome.ScreenSaver.ActiveChanged"},
      {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "condition changed: org.freedesktop.ScreenSaver.ActiveChanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    callbacks = 0;
    auto saver = std::string(c.name) == "org.gnome.ScreenSaver"
                     ? DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SESSION, "gnome_screensaver", c.name, c.path)
                     : DBusMock::bare(sharedTestBus(), G_BUS_TYPE_SESSION, c.name, c.path, c.name);
    ASSERT_TRUE(saver->isRunning());
    start(withoutX11());
    for (bool active : {true, false}) {
      GVariant* arguments[] = {g_variant_new_variant(g_variant_new_boolean(active))};
      ASSERT_TRUE(saver->emitSignal(c.path, c.name, "ActiveChanged", "b", g_variant_new_array(G_VARIANT_TYPE_VARIANT, arguments, 1)));
      ASSERT_TRUE(waitFor([&] { return monitor->screenLocked() == active; }));
    }
    EXPECT_EQ(logs.count(c.event), 2);
    EXPECT_EQ(callbacks, 2);
    monitor.reset();
    events.reset();
  }
}

TEST_F(LinuxSystemConditionEventsTests, ScreenSaverSignalFromAnotherNameIsIgnored) {
  // Someone else on the session bus sends the same signal: not our screen saver.
  auto impostor = DBusMock::bare(sharedTestBus(), G_BUS_TYPE_SESSION, "org.example.Impostor", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver");
  auto saver = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SESSION, "gnome_screensaver", "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver");
  ASSERT_TRUE(impostor->isRunning());
  start(withoutX11());
  GVariant* arguments[] = {g_variant_new_variant(g_variant_new_boolean(TRUE))};
  ASSERT_TRUE(impostor->emitSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", "b",
                                   g_variant_new_array(G_VARIANT_TYPE_VARIANT, arguments, 1)));
  drainMainContext();
  EXPECT_FALSE(monitor->screenLocked());
  EXPECT_EQ(callbacks, 0);
}

TEST_F(LinuxSystemConditionEventsTests, GnomeDisplayPowerSaveModePutsTheDisplaysToSleep) {
  auto mutter = DBusMock::bare(sharedTestBus(), G_BUS_TYPE_SESSION, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                               "org.gnome.Mutter.DisplayConfig");
  ASSERT_TRUE(mutter->isRunning());
  ASSERT_TRUE(mutter->addProperty("/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig", "PowerSaveMode", g_variant_new_int32(0)));
  start(withoutX11());
  struct Step {
    gint32 mode;
    bool asleep;
  };
  for (const Step step : {Step{3, true}, Step{0, false}, Step{1, true}, Step{-1, true}, Step{0, false}}) {
    SCOPED_TRACE(step.mode);
    ASSERT_TRUE(mutter->setProperty("/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig", "PowerSaveMode",
                                    g_variant_new_int32(step.mode)));
    drainMainContext();
    ASSERT_TRUE(waitFor([&] { return monitor->screensAsleep() == step.asleep; }));
  }
  // -1 (unknown) says nothing.
  EXPECT_EQ(logs.count("condition changed: org.gnome.Mutter.DisplayConfig.PowerSaveMode"), 4);
}

TEST_F(LinuxSystemConditionEventsTests, HotThermalZoneIsThermalPressureReadAtStartAndEveryThirtySeconds) {
  writeFile(thermal.file("placeholder"), "");
  g_mkdir_with_parents(thermal.file("thermal_zone0").c_str(), 0755);
  writeFile(thermal.file("thermal_zone0/temp"), "90000\n");
  writeFile(thermal.file("thermal_zone0/trip_point_0_type"), "passive\n");
  writeFile(thermal.file("thermal_zone0/trip_point_0_temp"), "85000\n");
  start(withoutX11());
  EXPECT_TRUE(monitor->thermalStateIsSerious());
  EXPECT_EQ(callbacks, 0);

  writeFile(thermal.file("thermal_zone0/temp"), "50000\n");
  scheduler.advance(std::chrono::seconds(29));
  EXPECT_TRUE(monitor->thermalStateIsSerious());
  scheduler.advance(std::chrono::seconds(1));
  EXPECT_FALSE(monitor->thermalStateIsSerious());
  EXPECT_EQ(callbacks, 1);
  EXPECT_TRUE(logs.contains("condition changed: thermal zone trip point"));

  // An unchanged reading is not an event.
  scheduler.advance(std::chrono::seconds(30));
  EXPECT_EQ(callbacks, 1);
}

TEST_F(LinuxSystemConditionEventsTests, MissingServicesKeepTheDefaultsAndAreLoggedOnceAtInfo) {
  setenv("DISPLAY", ":31999", 1);  // no such X server
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  start();
  EXPECT_EQ(conditions(*monitor), initialConditions);
  EXPECT_EQ(callbacks, 0);
  const std::string expected[] = {
      "logind not available; screen lock, session and sleep changes from it go unnoticed",
      "UPower not available; the power source counts as mains until it appears",
      "power-profiles-daemon not available; Low Power Mode and its thermal report keep their defaults",
      "org.gnome.ScreenSaver not available; listening for it to appear",
      "org.freedesktop.ScreenSaver not available; listening for it to appear",
      "org.gnome.Mutter.DisplayConfig not available; listening for it to appear",
      "no thermal zones with trip points under " + thermal.path() + "; the thermal state comes from power-profiles-daemon alone",
      "X11 DPMS not available on :31999; display sleep from it goes unnoticed",
  };
  for (const auto& line : expected) EXPECT_EQ(logs.count(line), 1) << line;
  for (const auto& record : logs.records) {
    EXPECT_NE(record.level, LogLevel::error) << record.message;
    EXPECT_EQ(record.category, LogCategory::playbackpolicy);
  }
  EXPECT_TRUE(logs.contains("system condition monitoring started (battery: false, low power: false)"));
}

TEST_F(LinuxSystemConditionEventsTests, ServiceThatAppearsLaterIsStillHeard) {
  start(withoutX11());
  auto upower = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "upower", "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                       R"({"OnBattery": true})");
  ASSERT_TRUE(upower->isRunning());
  ASSERT_TRUE(waitFor([&] { return monitor->onBattery(); }));
  EXPECT_EQ(logs.count("power source changed (battery: true)"), 1);
}

TEST_F(LinuxSystemConditionEventsTests, DestroyingTheSourceWhileItsAnswersArePendingIsSafe) {
  auto logind = logindWithSession();
  {
    LinuxSystemConditionEvents early(scheduler, sleepSignal, withoutX11());
    SystemPlaybackConditionMonitor earlyMonitor(early);
    earlyMonitor.start();
    EXPECT_FALSE(early.settled());
  }
  // A second source settling means the first one's cancelled answers have come and gone.
  start(withoutX11());
  ASSERT_TRUE(logind->call(sessionPath, sessionInterface, "Lock", nullptr));
  ASSERT_TRUE(waitFor([&] { return monitor->screenLocked(); }));
}

}  // namespace
}  // namespace orvelle
