// The real program under a private X server, a private session bus and a
// private system bus with a mock logind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/SharedTestBus.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

// Runs the built program against a private X server, a shared test bus and a mock logind holding
// session c1, and checks what it does from outside: its windows, its log on standard error, the
// requests its page sends to a loopback server, and its exit status. The fixture starts logind and
// registers the page's reporting endpoints before each test. Each test stores preferences before
// launching, because the program reads them at start. Tests that need more system services, such
// as UPower or a settings portal, start mocks on the shared bus before launching.
constexpr double deadline = 60;
// Matches the "c1" session id that launch hands to the program's environment, so logind calls on
// this path reach the program's own session.
const std::string sessionPath = "/org/freedesktop/login1/session/c1";

// A page that reports the bridge events it receives back to the test's server.
const char* const reportingPage = R"PAGE(<!doctype html>
<html><body style="margin:0;background:linear-gradient(90deg,#123,#c63)">
<script>
  function report(name) { fetch('/event/' + name).catch(function () {}); }
  window.orvelle.on('pause', function () { report('pause'); });
  window.orvelle.on('resume', function () { report('resume'); });
  report('loaded');
</script></body></html>)PAGE";

class OrvelleEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sharedTestBus().isRunning());
    ASSERT_TRUE(display.isRunning());
    // A fresh mock per test, so the lock state that one test sets does not carry over into the
    // next.
    logind = DBusMock::logindWithSession(sharedTestBus());
    ASSERT_TRUE(logind->isRunning());
    // The reporting page fetches these paths; serving "ok" on each lets requestCount tell which
    // events arrived and how often.
    for (const char* page : {"/event/loaded", "/event/pause", "/event/resume"}) server.setPage(page, "ok", "text/plain");
    server.setPage("/wallpaper", reportingPage);
  }

  std::unique_ptr<ChildProcess> launch(std::map<std::string, std::string> extra = {}) {
    auto variables = harness.x11Environment(display, "c1");
    // Extra variables replace any of the same name in the base X11 environment.
    for (auto& [name, value] : extra) variables[name] = value;
    return OrvelleProcessHarness::launch(variables);
  }

  // Counts only visible windows of class "orvelle", so a settings window and a wallpaper window
  // each add one.
  int visibleOrvelleWindows() const { return visibleWindowsOfClass(display, "orvelle"); }
  bool hasWindowNamed(const std::string& name) const { return hasVisibleWindowNamed(display, name); }

  VirtualDisplay display;
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::unique_ptr<DBusMock> logind;
};

TEST_F(OrvelleEndToEndTests, ShowsTheBuiltInPageOnTheDesktopAndQuitsCleanlyOnSigterm) {
  // An empty address, so no loopback page is loaded.
  harness.storePreferences(R"({"wallpaperAddress":""})");
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  ASSERT_TRUE(spinUntil([&] { return visibleOrvelleWindows() == 1; }, deadline)) << orvelle->standardError();

  // The animated page paints many colours; a blank or failed page is one colour.
  const std::string screenshot = harness.home().file("desktop.png");
  // Retried until the deadline, since the animated page may need several frames before the
  // screenshot shows more than 50 distinct colours.
  EXPECT_TRUE(spinUntil([&] { return display.screenshot(screenshot) && distinctColours(screenshot) > 50; }, deadline))
      << "colours: " << distinctColours(screenshot) << "\n" << orvelle->standardError();
  terminateCleanly(*orvelle);
  // This line appears only on the way out, so it shows that shutdown took the normal path rather
  // than an abrupt end.
  EXPECT_NE(orvelle->standardError().find("wallpaper window removed for display"), std::string::npos) << orvelle->standardError();
}

// Whether `pid` has a handler of its own for SIGTERM (its SigCgt mask).
bool catchesSigterm(pid_t pid) {
  // The mask after "SigCgt:" is hexadecimal, and bit n-1 stands for signal n.
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  // An offset of 7 skips "SigCgt:", and stoull skips the tab that follows. For example,
  // "0000000000004000" gives 0x4000.
  const unsigned long long caught = std::stoull(status.substr(at + 7), nullptr, 16);
  // On Linux SIGTERM is 15, so this reads bit 14: 0x4000 >> 14 is 1.
  return (caught >> (SIGTERM - 1)) & 1u;
}

TEST_F(OrvelleEndToEndTests, SigtermWhileStartUpWaitsForTheSessionBusEndsThroughTheNormalPath) {
  harness.storePreferences(R"({"wallpaperAddress":""})");
  // A session bus that answers nothing holds start-up in its very first
  // step, registering the application, for as long as the test likes.
  sharedTestBus().setResponding(G_BUS_TYPE_SESSION, false);
  auto orvelle = launch();
  // Waits until the program has installed its own SIGTERM handler; an early exit also ends the
  // wait, so the test does not hang.
  const bool handled = spinUntil([&] { return catchesSigterm(orvelle->pid()) || orvelle->hasExited(); }, deadline);
  // Sent while the bus still answers nothing, so the signal arrives while start-up is blocked
  // waiting.
  orvelle->signal(SIGTERM);
  // Lets start-up go on after the signal, so that it can reach the session's stop and exit.
  sharedTestBus().setResponding(G_BUS_TYPE_SESSION, true);
  // Fails if the wait ended because the program exited, or if the signal's default action killed
  // it.
  ASSERT_TRUE(handled && !orvelle->hasExited()) << "SIGTERM still has its default action while start-up waits\n" << orvelle->standardError();

  const auto status = orvelle->waitForExit(deadline);
  ASSERT_TRUE(status.has_value()) << "no exit after SIGTERM\n" << orvelle->standardError();
  // Exit code 0 from a normal exit; death by the signal would fail WIFEXITED.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << orvelle->standardError();
  // It went through start-up and left through the session's stop.
  EXPECT_NE(orvelle->standardError().find("Orvelle launched"), std::string::npos) << orvelle->standardError();
}

TEST_F(OrvelleEndToEndTests, LockingTheSessionPausesThePageAndUnlockingResumesIt) {
  harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  auto orvelle = launch();
  // The page's first report shows that the page loaded and its bridge is working before the lock.
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/event/loaded") > 0; }, deadline)) << orvelle->standardError();

  ASSERT_TRUE(logind->call(sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr));
  // The log names the pause reason, which must be the lock and not some other condition.
  EXPECT_TRUE(orvelle->waitForStandardError("playback decision: paused(Orvelle.PlaybackPauseReason.screenLocked)", deadline))
      << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return server.requestCount("/event/pause") > 0; }, deadline));

  ASSERT_TRUE(logind->call(sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr));
  EXPECT_TRUE(orvelle->waitForStandardError("playback decision: playing", deadline)) << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return server.requestCount("/event/resume") > 0; }, deadline));
  terminateCleanly(*orvelle);
}

TEST_F(OrvelleEndToEndTests, ASessionLockedAndOnBatteryBeforeTheStartIsPausedFromTheFirstDecision) {
  // Locked before launch, so the program must learn the lock while it starts, not as a change
  // afterwards.
  ASSERT_TRUE(logind->call(sessionPath, "org.freedesktop.login1.Session", "SetLockedHint", g_variant_new("(b)", TRUE)));
  auto upower = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "upower", "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                       R"({"OnBattery": true})");
  ASSERT_TRUE(upower->isRunning());
  harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  // G_MESSAGES_DEBUG lets GLib print debug-level messages for this domain, so lines such as the
  // condition-monitoring one reach standard error.
  auto orvelle = launch({{"G_MESSAGES_DEBUG", "tech.brackwell.orvelle"}});
  ASSERT_TRUE(orvelle->waitForStandardError("playback decision: ", deadline)) << orvelle->standardError();
  ASSERT_TRUE(spinUntil([&] { return visibleOrvelleWindows() == 1; }, deadline)) << orvelle->standardError();
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/event/loaded") > 0; }, deadline)) << orvelle->standardError();
  const std::string log = orvelle->standardError();
  // Exactly one decision, already paused: the program never plays first and then pauses.
  EXPECT_EQ(occurrences(log, "playback decision: "), 1) << log;
  EXPECT_EQ(occurrences(log, "playback decision: paused(Orvelle.PlaybackPauseReason.screenLocked)"), 1) << log;
  EXPECT_EQ(log.find("playback decision: playing"), std::string::npos) << log;
  // The lock was present at start, so it must not be reported as a condition that changed.
  EXPECT_EQ(log.find("condition changed: org.freedesktop.login1.Session.LockedHint"), std::string::npos) << "learnt as a change\n" << log;
  EXPECT_NE(log.find("system condition monitoring started (battery: true, low power: false)"), std::string::npos) << log;
  // The page was never told to resume.
  EXPECT_EQ(server.requestCount("/event/resume"), 0);
  terminateCleanly(*orvelle);
}

// What a page author sees: the environment at the page's first script, and
// again after the page reloads itself, against a dark portal with a red accent
// and UPower on battery, all answering before Orvelle starts.
const char* const observingPage = R"PAGE(<!doctype html>
<html><body style="margin:0;background:#246">
<script>
  var e = window.orvelle.environment;
  var phase = sessionStorage.getItem('reloaded') ? 'reloaded' : 'first';
  fetch('/observe/' + phase + '/' + e.darkMode + '/' + String(e.accentColor).replace('#', '') + '/' + e.onBattery)
    .catch(function () {});
  if (phase === 'first') {
    sessionStorage.setItem('reloaded', '1');
    setTimeout(function () { location.reload(); }, 300);
  }
</script></body></html>)PAGE";

// With color-scheme 1 (dark), an accent of (1, 0, 0) and UPower on battery, the page should report
// true/FF0000/true both times.
TEST_F(OrvelleEndToEndTests, APageSeesTheRealEnvironmentFromItsFirstScriptAndAfterAReload) {
  constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
  constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
  // The portal answers only the methods added below.
  auto portal = DBusMock::bare(sharedTestBus(), G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", portalPath, settingsInterface);
  ASSERT_TRUE(portal && portal->isRunning());
  // Only the appearance namespace's two keys are found; any other key raises NotFound, as a portal
  // lacking a setting would.
  ASSERT_TRUE(portal->addMethod(
      portalPath, settingsInterface, "ReadOne", "ss", "v",
      "values = {'color-scheme': dbus.UInt32(1), 'accent-color': dbus.Struct((1.0, 0.0, 0.0), signature='ddd')}\n"
      "if args[0] != 'org.freedesktop.appearance' or args[1] not in values:\n"
      "    raise dbus.exceptions.DBusException('no such setting', name='org.freedesktop.portal.Error.NotFound')\n"
      "ret = values[args[1]]\n"));
  // GTK asks a present portal for a session-state monitor; a real portal has one.
  ASSERT_TRUE(portal->addMethod(portalPath, "org.freedesktop.portal.Inhibit", "CreateMonitor", "sa{sv}", "o",
                                "ret = dbus.ObjectPath('/org/freedesktop/portal/desktop/request/1_1/orvelle')"));
  auto upower = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, "upower", "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                       R"({"OnBattery": true})");
  ASSERT_TRUE(upower->isRunning());
  // Serves all 16 combinations, so a page that sees other values still gets an answer, and its
  // report is counted.
  for (const char* phase : {"first", "reloaded"}) {
    for (const char* dark : {"true", "false"}) {
      for (const char* accent : {"FF0000", "007AFF"}) {
        for (const char* battery : {"true", "false"}) {
          server.setPage(std::string("/observe/") + phase + "/" + dark + "/" + accent + "/" + battery, "ok", "text/plain");
        }
      }
    }
  }
  server.setPage("/observing", observingPage);
  harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/observing") + R"("})");
  auto orvelle = launch();
  // Also stops on some reports with wrong values, so a wrong environment ends the wait early and
  // fails the exact counts below instead of timing out.
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/observe/reloaded/true/FF0000/true") > 0 ||
                                     server.requestCount("/observe/reloaded/false/007AFF/false") > 0 ||
                                     server.requestCount("/observe/reloaded/true/007AFF/true") > 0 ||
                                     server.requestCount("/observe/reloaded/false/FF0000/true") > 0 ||
                                     server.requestCount("/observe/reloaded/false/007AFF/true") > 0; },
                        deadline))
      << orvelle->standardError();
  // Once each: the first script ran a single time before the reload, and saw the real values
  // already.
  EXPECT_EQ(server.requestCount("/observe/first/true/FF0000/true"), 1) << orvelle->standardError();
  EXPECT_EQ(server.requestCount("/observe/reloaded/true/FF0000/true"), 1) << orvelle->standardError();
  terminateCleanly(*orvelle);
}

TEST_F(OrvelleEndToEndTests, ASecondLaunchOpensTheSettingsWindowOfTheRunningOne) {
  harness.storePreferences(R"({"wallpaperAddress":""})");
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  EXPECT_FALSE(hasWindowNamed("Orvelle Settings"));

  // With an instance already running, this launch hands its request over and exits.
  auto second = launch();
  auto status = second->waitForExit(deadline);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second->standardError();
  // Only the first instance logs its launch; the second never starts its own session.
  EXPECT_EQ(second->standardError().find("Orvelle launched"), std::string::npos);
  EXPECT_TRUE(spinUntil([&] { return hasWindowNamed("Orvelle Settings \u2014 Wallpaper"); }, deadline)) << orvelle->standardError();
  terminateCleanly(*orvelle);
}

TEST_F(OrvelleEndToEndTests, UnderATestHostNoWallpaperWorkStarts) {
  harness.storePreferences(R"({"wallpaperAddress":""})");
  // Setting this variable is what the test treats as running under a test host.
  auto orvelle = launch({{"XCTestConfigurationFilePath", "/dev/null"}});
  // The running instance owns its application name, so the second launch will reach it.
  ASSERT_TRUE(spinUntil([&] { return sharedTestBus().hasOwner(G_BUS_TYPE_SESSION, "tech.brackwell.Orvelle"); }, deadline));
  // A reopen is handled only after launching finished, so once the settings
  // window is up, any wallpaper window would be too.
  auto second = launch({{"XCTestConfigurationFilePath", "/dev/null"}});
  ASSERT_TRUE(second->waitForExit(deadline).has_value());
  ASSERT_TRUE(spinUntil([&] { return hasWindowNamed("Orvelle Settings"); }, deadline)) << orvelle->standardError();
  // One window, and it is the settings window: no wallpaper window was started alongside it.
  EXPECT_EQ(visibleOrvelleWindows(), 1);  // the settings window alone
  // Its absence shows that start-up skipped the launch work the other tests wait for.
  EXPECT_EQ(orvelle->standardError().find("Orvelle launched"), std::string::npos);
  terminateCleanly(*orvelle);
}

}  // namespace
}  // namespace orvelle::testing
