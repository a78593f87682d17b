/*
 * Checks that SystemPlaybackConditionMonitor keeps six system conditions, starting from calm
 * values, and reads nothing before start(). start() reads battery, low power, thermal state and
 * lock from the FakeSystemConditionEvents source and registers for events once. Each posted event
 * then updates its condition, logs at debug level and fires the change callback, while
 * power-source changes act only when the battery value differs. Events that arrive after the
 * monitor is destroyed must reach neither the monitor nor its callback.
 */
#include "Playback/SystemPlaybackConditionMonitor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "fakes/CapturingLogSink.h"
#include "fakes/FakeSystemConditionEvents.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::FakeSystemConditionEvents;

// Same order as PlaybackConditions, so expected arrays read asleep, locked, session active,
// battery, low power, thermal serious.
std::array<bool, 6> conditions(const SystemPlaybackConditionProviding& monitor) {
  return {monitor.screensAsleep(), monitor.screenLocked(), monitor.sessionActive(),
          monitor.onBattery(), monitor.lowPowerModeEnabled(), monitor.thermalStateIsSerious()};
}

// Members are built in declaration order, so events exists before monitor takes it and monitor is
// destroyed before events; the constructor body sets the callback after callbacks is initialised.
class SystemPlaybackConditionMonitorTests : public ::testing::Test {
 protected:
  SystemPlaybackConditionMonitorTests() {
    monitor.setOnConditionsChanged([this] { ++callbacks; });
  }
  CapturingLogSink logs;
  FakeSystemConditionEvents events;
  SystemPlaybackConditionMonitor monitor{events};
  int callbacks = 0;
};

// The fake reports battery, low power, critical heat and a lock, yet before start the monitor
// shows the calm defaults and has read, registered and logged nothing.
TEST_F(SystemPlaybackConditionMonitorTests, BeforeStartHoldsTheInitialValuesAndReadsNothing) {
  events.battery = true;
  events.lowPower = true;
  events.thermal = ThermalState::critical;
  events.locked = true;
  EXPECT_EQ(conditions(monitor), (std::array<bool, 6>{false, false, true, false, false, false}));
  EXPECT_EQ(events.readings, 0);
  EXPECT_EQ(events.observeCalls, 0);
  EXPECT_EQ(events.watchCalls, 0);
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(logs.records.empty());
}

// Serious heat counts as serious, and display sleep is not read, so it stays false. Starting fires
// no callback, and its single info line reports only battery and low power.
TEST_F(SystemPlaybackConditionMonitorTests, StartReadsThePowerStateAndLockAndLogs) {
  events.battery = true;
  events.lowPower = true;
  events.thermal = ThermalState::serious;
  events.locked = true;
  monitor.start();
  EXPECT_EQ(conditions(monitor), (std::array<bool, 6>{false, true, true, true, true, true}));
  EXPECT_EQ(callbacks, 0);
  ASSERT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(logs.records[0].level, LogLevel::info);
  EXPECT_EQ(logs.records[0].category, LogCategory::playbackpolicy);
  EXPECT_EQ(logs.records[0].message, "system condition monitoring started (battery: true, low power: true)");
}

// A second start neither registers again nor logs again.
TEST_F(SystemPlaybackConditionMonitorTests, StartTwiceRegistersOnce) {
  monitor.start();
  monitor.start();
  EXPECT_EQ(events.observeCalls, 1);
  EXPECT_EQ(events.watchCalls, 1);
  EXPECT_EQ(logs.count("system condition monitoring started (battery: false, low power: false)"), 1);
}

// The event name is only appended to the fixed log prefix, so any string works. Cases run in
// sequence and carry their state over: the session goes inactive in the third case and becomes
// active again in the fourth.
TEST_F(SystemPlaybackConditionMonitorTests, EachEventSetsItsConditionLogsAndCallsBack) {
  struct Case {
    SystemConditionEvent event;
    const char* name;
    std::array<bool, 6> expected;
  };
  const Case cases[] = {
      {SystemConditionEvent::displaysDidSleep, "org.freedesktop.login1.Manager.PrepareForSleep", {true, false, true, false, false, false}},
      {SystemConditionEvent::displaysDidWake, "org.gnome.Mutter.DisplayConfig.PowerSaveMode", {false, false, true, false, false, false}},
      {SystemConditionEvent::sessionDidResignActive, "org.freedesktop.login1.Session.Active", {false, false, false, false, false, false}},
      {SystemConditionEvent::sessionDidBecomeActive, "org.freedesktop.login1.Session.Active", {false, false, true, false, false, false}},
      {SystemConditionEvent::screenIsLocked, "org.freedesktop.login1.Session.Lock", {false, true, true, false, false, false}},
      {SystemConditionEvent::screenIsUnlocked, "org.gnome.ScreenSaver.ActiveChanged", {false, false, true, false, false, false}},
  };
  monitor.start();
  logs.clear();
  int expectedCallbacks = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.post(c.event, c.name);
    EXPECT_EQ(conditions(monitor), c.expected);
    EXPECT_EQ(callbacks, ++expectedCallbacks);
    ASSERT_FALSE(logs.records.empty());
    EXPECT_EQ(logs.records.back().level, LogLevel::debug);
    EXPECT_EQ(logs.records.back().message, std::string("condition changed: ") + c.name);
  }
}

// Every lock event calls back and logs, but the screenLockedValue subscription fires only when the
// value changes, here once, from false to true.
TEST_F(SystemPlaybackConditionMonitorTests, RepeatedLockStillLogsAndCallsBackButNotifiesObserversOnce) {
  monitor.start();
  int observed = 0;
  auto subscription = monitor.screenLockedValue().subscribe([&] { ++observed; });
  events.post(SystemConditionEvent::screenIsLocked, "org.freedesktop.login1.Session.Lock");
  events.post(SystemConditionEvent::screenIsLocked, "org.freedesktop.login1.Session.LockedHint");
  EXPECT_TRUE(monitor.screenLocked());
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(observed, 1);
  EXPECT_EQ(logs.count("condition changed: org.freedesktop.login1.Session.LockedHint"), 1);
}

// Both event kinds reread low power and thermal state; serious and critical map to true, nominal
// and fair to false. Each reset post also calls back even when nothing changed, as in the first
// case, so the count is raised there without a check.
TEST_F(SystemPlaybackConditionMonitorTests, PowerStateEventsRereadLowPowerAndThermalState) {
  struct Case {
    bool lowPower;
    ThermalState thermal;
    bool expectedThermalSerious;
  };
  const Case cases[] = {
      {false, ThermalState::nominal, false},
      {true, ThermalState::fair, false},
      {false, ThermalState::serious, true},
      {true, ThermalState::critical, true},
  };
  monitor.start();
  int expectedCallbacks = 0;
  for (const auto& c : cases) {
    for (auto event : {SystemConditionEvent::powerStateDidChange, SystemConditionEvent::thermalStateDidChange}) {
      events.lowPower = c.lowPower;
      events.thermal = c.thermal;
      events.post(event, "power-saver-enabled");
      EXPECT_EQ(monitor.lowPowerModeEnabled(), c.lowPower);
      EXPECT_EQ(monitor.thermalStateIsSerious(), c.expectedThermalSerious);
      EXPECT_EQ(callbacks, ++expectedCallbacks);
      events.lowPower = false;
      events.thermal = ThermalState::nominal;
      events.post(event, "reset");
      ++expectedCallbacks;
    }
  }
}

// Unlike posted events, a power-source change logs and calls back only when the battery value
// differs from the last one read.
TEST_F(SystemPlaybackConditionMonitorTests, PowerSourceChangeLogsAndCallsBackOnlyWhenTheValueChanges) {
  monitor.start();
  logs.clear();
  events.powerSourceChanged();  // still on mains
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(logs.records.empty());

  events.battery = true;
  events.powerSourceChanged();
  EXPECT_TRUE(monitor.onBattery());
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"power source changed (battery: true)"});
  EXPECT_EQ(logs.records[0].level, LogLevel::info);

  events.powerSourceChanged();
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(logs.records.size(), 1u);

  events.battery = false;
  events.powerSourceChanged();
  EXPECT_FALSE(monitor.onBattery());
  EXPECT_EQ(callbacks, 2);
  EXPECT_TRUE(logs.contains("power source changed (battery: false)"));
}

// A missing power-source watch is logged at error level and leaves the battery value that start
// read.
TEST_F(SystemPlaybackConditionMonitorTests, NoPowerSourceWatchIsAnErrorAndBatteryKeepsItsStartValue) {
  events.battery = true;
  monitor.start();
  events.powerSourceUnavailable();
  EXPECT_TRUE(logs.contains("could not create power-source run loop source"));
  EXPECT_EQ(logs.records.back().level, LogLevel::error);
  EXPECT_TRUE(monitor.onBattery());
  EXPECT_EQ(callbacks, 0);
}

// start does not read display sleep, so displays count as awake until a displaysDidSleep event
// arrives.
TEST_F(SystemPlaybackConditionMonitorTests, DisplaysAsleepBeforeStartReadAsAwakeUntilTheNextEvent) {
  monitor.start();
  EXPECT_FALSE(monitor.screensAsleep());
  EXPECT_TRUE(monitor.sessionActive());
  events.post(SystemConditionEvent::displaysDidSleep, "org.freedesktop.login1.Manager.PrepareForSleep");
  EXPECT_TRUE(monitor.screensAsleep());
}

// With the callback cleared, events still update the conditions.
TEST_F(SystemPlaybackConditionMonitorTests, NoCallbackSetIsFine) {
  monitor.setOnConditionsChanged(nullptr);
  monitor.start();
  events.post(SystemConditionEvent::screenIsLocked, "org.freedesktop.login1.Session.Lock");
  events.battery = true;
  events.powerSourceChanged();
  EXPECT_TRUE(monitor.screenLocked());
  EXPECT_TRUE(monitor.onBattery());
}

// The monitor leaves scope while the fake still holds its registrations, and later events of all
// three kinds must not reach it.
TEST(SystemPlaybackConditionMonitorLifetimeTests, EventsAfterTheMonitorIsGoneDoNothing) {
  FakeSystemConditionEvents events;
  int callbacks = 0;
  {
    SystemPlaybackConditionMonitor monitor(events);
    monitor.setOnConditionsChanged([&] { ++callbacks; });
    monitor.start();
  }
  events.post(SystemConditionEvent::screenIsLocked, "org.freedesktop.login1.Session.Lock");
  events.battery = true;
  events.powerSourceChanged();
  events.powerSourceUnavailable();
  EXPECT_EQ(callbacks, 0);
}

}  // namespace
}  // namespace orvelle
