#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "Playback/Linux/LinuxSystemConditionEvents.h"
#include "Playback/SystemPlaybackConditionMonitor.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::ManualScheduler;
using testing::spinUntil;
using testing::TemporaryFolder;

// No D-Bus at all, for the whole executable: GLib would keep a working bus once connected.
class NoBusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvelle/system_bus_socket", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvelle/session_bus_socket", 1);
  }
};
[[maybe_unused]] ::testing::Environment* const noBusEnvironment = ::testing::AddGlobalTestEnvironment(new NoBusEnvironment);

TEST(LinuxSystemConditionEventsWithoutBusTests, StartsWithTheDefaultsAndReportsThatBatteryChangesGoUnnoticed) {
  CapturingLogSink logs;
  ManualScheduler scheduler;
  TemporaryFolder thermal;
  LinuxSystemConditionEvents::Options options;
  options.thermalRoot = thermal.path();
  options.watchX11DisplayPower = false;
  LogindSleepSignal sleepSignal;
  LinuxSystemConditionEvents events(scheduler, sleepSignal, options);
  SystemPlaybackConditionMonitor monitor(events);
  int callbacks = 0;
  monitor.setOnConditionsChanged([&] { ++callbacks; });
  monitor.start();
  ASSERT_TRUE(spinUntil([&] { return events.settled(); }, 20));

  EXPECT_EQ((std::array<bool, 6>{monitor.screensAsleep(), monitor.screenLocked(), monitor.sessionActive(), monitor.onBattery(),
                                 monitor.lowPowerModeEnabled(), monitor.thermalStateIsSerious()}),
            (std::array<bool, 6>{false, false, true, false, false, false}));
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(logs.contains("system condition monitoring started (battery: false, low power: false)"));
  EXPECT_EQ(logs.count("could not create power-source run loop source"), 1);
  int errors = 0;
  int systemBusLines = 0;
  int sessionBusLines = 0;
  for (const auto& record : logs.records) {
    if (record.level == LogLevel::error) ++errors;
    if (record.message.rfind("system bus not available (", 0) == 0) ++systemBusLines;
    if (record.message.rfind("session bus not available (", 0) == 0) ++sessionBusLines;
  }
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(systemBusLines, 1);
  EXPECT_EQ(sessionBusLines, 1);

  // A second start changes nothing.
  monitor.start();
  EXPECT_EQ(logs.count("could not create power-source run loop source"), 1);
}

}  // namespace
}  // namespace orvelle
