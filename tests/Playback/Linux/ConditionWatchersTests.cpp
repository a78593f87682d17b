// Each system-service watcher on its own, against its service mocked on a
// private bus, and logind's sleep signal shared by its two users.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/LogindSleepSignal.h"
#include "Playback/Linux/LogindSessionWatcher.h"
#include "Playback/Linux/MutterDisplayPowerWatcher.h"
#include "Playback/Linux/PowerProfilesWatcher.h"
#include "Playback/Linux/ScreenSaverWatcher.h"
#include "Playback/Linux/UPowerWatcher.h"
#include "fakes/ManualScheduler.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/SharedTestBus.h"

namespace orvelle {
namespace {

using testing::DBusMock;
using testing::ManualScheduler;
using testing::sharedTestBus;
using testing::spinUntil;

// Upper bound for every spinUntil wait below; a wait that runs out returns false and the
// surrounding ASSERT fails.
constexpr double deadline = 20;

// Wraps the boolean in a variant, then in a one-element variant array, the shape passed to
// emitSignal next to its "b" signature below.
GVariant* booleanArgument(bool value) {
  GVariant* arguments[] = {g_variant_new_variant(g_variant_new_boolean(value))};
  return g_variant_new_array(G_VARIANT_TYPE_VARIANT, arguments, 1);
}

// One watcher alone: the service it watches, how to make it, how to make the
// service change, and the event that change must give.
struct WatcherCase {
  const char* name;
  std::function<std::unique_ptr<DBusMock>()> startService;
  // Watchers of different types fit one table by being returned as shared_ptr<void>, which keeps
  // the watcher alive for the rest of the loop pass. Each case uses only the arguments its
  // watcher's constructor takes.
  std::function<std::shared_ptr<void>(LogindSleepSignal&, ManualScheduler&, PendingRequests&, ConditionEventSink)> makeWatcher;
  // True when the request to the mocked service succeeded; the loop asserts on it before waiting
  // for an event.
  std::function<bool(DBusMock&)> change;
  SystemConditionEvent expected;
  // Compared with the name handed to the sink together with the event.
  const char* expectedName;
};

TEST(ConditionWatchersTests, EachWatcherAloneSettlesAndReportsItsServicesChange) {
  // Set before any watcher exists; the logind case's Lock call targets the session path ending in
  // this same id.
  setenv("XDG_SESSION_ID", "c1", 1);
  const WatcherCase cases[] = {
      {"logind session", [] { return DBusMock::logindWithSession(sharedTestBus()); },
       [](LogindSleepSignal& sleep, ManualScheduler& scheduler, PendingRequests& requests, ConditionEventSink sink) {
         // Only this case passes on the sleep signal and the scheduler; the other three ignore
         // them.
         return std::make_shared<LogindSessionWatcher>(sharedTestBus().system(), sleep, scheduler, requests, std::move(sink));
       },
       [](DBusMock& logind) { return logind.call("/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session", "Lock", nullptr) != nullptr; },
       SystemConditionEvent::screenIsLocked, "org.freedesktop.login1.Session.Lock"},
      {"power-profiles-daemon",
       [] { return DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "power_profiles_daemon", "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"); },
       [](LogindSleepSignal&, ManualScheduler&, PendingRequests& requests, ConditionEventSink sink) {
         return std::make_shared<PowerProfilesWatcher>(sharedTestBus().system(), requests, std::move(sink));
       },
       [](DBusMock& daemon) {
         // Switching ActiveProfile to power-saver is the change that must come back as
         // powerStateDidChange.
         return daemon.setProperty("/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", "ActiveProfile", g_variant_new_string("power-saver"));
       },
       SystemConditionEvent::powerStateDidChange, "net.hadess.PowerProfiles.ActiveProfile"},
      {"GNOME screen saver",
       [] { return DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SESSION, "gnome_screensaver", "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"); },
       [](LogindSleepSignal&, ManualScheduler&, PendingRequests& requests, ConditionEventSink sink) {
         return std::make_shared<ScreenSaverWatcher>(sharedTestBus().session(), requests, std::move(sink));
       },
       [](DBusMock& saver) {
         return saver.emitSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", "b", booleanArgument(true));
       },
       SystemConditionEvent::screenIsLocked, "org.gnome.ScreenSaver.ActiveChanged"},
      {"GNOME display configuration",
       [] {
         // A bare mock with no template; its one property is added next so the watcher has a
         // PowerSaveMode to read at start.
         auto mutter = DBusMock::bare(sharedTestBus(), G_BUS_TYPE_SESSION, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                      "org.gnome.Mutter.DisplayConfig");
         mutter->addProperty("/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig", "PowerSaveMode", g_variant_new_int32(0));
         return mutter;
       },
       [](LogindSleepSignal&, ManualScheduler&, PendingRequests& requests, ConditionEventSink sink) {
         return std::make_shared<MutterDisplayPowerWatcher>(sharedTestBus().session(), requests, std::move(sink));
       },
       [](DBusMock& mutter) {
         // The mock started at 0, so only this move to 3 may produce displaysDidSleep.
         return mutter.setProperty("/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig", "PowerSaveMode", g_variant_new_int32(3));
       },
       SystemConditionEvent::displaysDidSleep, "org.gnome.Mutter.DisplayConfig.PowerSaveMode"},
  };
  // Each pass makes a fresh service, scheduler, sleep signal and request tracker, so nothing
  // carries over between cases. The watcher, declared after the service, is destroyed before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = c.startService();
    ASSERT_TRUE(service && service->isRunning());
    ManualScheduler scheduler;
    LogindSleepSignal sleepSignal;
    bool settled = false;
    // The callback sets settled once every request the watcher started has been answered, so its
    // starting reading is in place before any change.
    PendingRequests requests([&] { settled = true; });
    std::vector<std::pair<SystemConditionEvent, std::string>> events;
    auto watcher = c.makeWatcher(sleepSignal, scheduler, requests,
                                 [&](SystemConditionEvent event, const char* name) { events.emplace_back(event, name); });
    ASSERT_TRUE(spinUntil([&] { return settled; }, deadline)) << "its requests were never all answered";
    EXPECT_TRUE(events.empty()) << "an unchanged start is not an event";

    // The change comes only after settling, so any event seen from here on stems from it rather
    // than from the start.
    ASSERT_TRUE(c.change(*service));
    ASSERT_TRUE(spinUntil([&] { return !events.empty(); }, deadline));
    // Only the first event is checked; later ones are not examined.
    EXPECT_EQ(events.front().first, c.expected);
    EXPECT_EQ(events.front().second, c.expectedName);
  }
}

// UPowerWatcher takes two callbacks, one for changes and one for unavailability. Its state is read
// through onBattery() rather than an event sink.
TEST(ConditionWatchersTests, UPowerWatcherAloneReadsTheBatteryAtStartAndOnEveryChange) {
  // The template starts with OnBattery true, so the starting read alone already counts as one
  // change.
  auto upower = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "upower", "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                       R"({"OnBattery": true})");
  ASSERT_TRUE(upower->isRunning());
  bool settled = false;
  PendingRequests requests([&] { settled = true; });
  int changes = 0;
  int unavailable = 0;
  UPowerWatcher watcher(sharedTestBus().system(), requests, [&] { ++changes; }, [&] { ++unavailable; });
  ASSERT_TRUE(spinUntil([&] { return settled; }, deadline));
  EXPECT_TRUE(watcher.onBattery());
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(upower->setProperty("/org/freedesktop/UPower", "org.freedesktop.UPower", "OnBattery", g_variant_new_boolean(FALSE)));
  ASSERT_TRUE(spinUntil([&] { return !watcher.onBattery(); }, deadline));
  // The service stayed up throughout, so the unavailability callback must never have run.
  EXPECT_EQ(unavailable, 0);
}

TEST(ConditionWatchersTests, OneSleepSignalReachesEveryObserverAndOnlyFromLogind) {
  auto logind = DBusMock::logindWithSession(sharedTestBus());
  LogindSleepSignal sleepSignal;
  // Observers are added only once the signal is listening, so none of the emissions below can be
  // missed.
  ASSERT_TRUE(spinUntil([&] { return sleepSignal.isListening(); }, deadline));
  std::vector<bool> first;
  std::vector<bool> second;
  Subscription a = sleepSignal.observe([&](bool sleeping) { first.push_back(sleeping); });
  Subscription b = sleepSignal.observe([&](bool sleeping) { second.push_back(sleeping); });

  // Another client sends the same signal on the same path: not logind, not heard.
  ASSERT_TRUE(g_dbus_connection_emit_signal(sharedTestBus().system(), nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                            "PrepareForSleep", g_variant_new("(b)", TRUE), nullptr));
  // Sent after the test's own TRUE. Both vectors holding only false once this arrives shows that
  // the earlier signal was not delivered to either observer.
  ASSERT_TRUE(logind->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", booleanArgument(false)));
  ASSERT_TRUE(spinUntil([&] { return !first.empty() && !second.empty(); }, deadline));
  EXPECT_EQ(first, std::vector<bool>{false});
  EXPECT_EQ(second, std::vector<bool>{false});

  // An ended observation hears nothing more.
  b.reset();
  // Sent after b ended. Waiting until first has two entries gives second the same chance to
  // receive it, so second still holding one entry is meaningful.
  ASSERT_TRUE(logind->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", booleanArgument(true)));
  ASSERT_TRUE(spinUntil([&] { return first.size() == 2; }, deadline));
  EXPECT_EQ(first, (std::vector<bool>{false, true}));
  EXPECT_EQ(second, std::vector<bool>{false});
}

}  // namespace
}  // namespace orvelle
