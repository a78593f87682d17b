// An output of sway covered by a full-screen window stops drawing: the real
// program on a private sway with two outputs, another Wayland client's window
// made full-screen on one of them, and the pages reporting what they see.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/RequiredEnvironment.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

const char* const swayConfiguration =
    "xwayland disable\n"
    "swaybg_command -\n"
    "output WL-1 mode 640x480 position 0 0\n"
    "output WL-2 mode 800x600 position 640 0\n";

// Every page reports its visibility changes and the program's pause.
const char* const reportingPage = R"PAGE(<!doctype html>
<html><body style="margin:0;height:100vh;background:#2e8b57">
<script>
  document.addEventListener('visibilitychange', function () { fetch('/visibility/' + document.visibilityState); });
  window.orvelle.on('pause', function () { fetch('/event/pause'); });
  fetch('/loaded/' + document.visibilityState);
</script></body></html>)PAGE";

// Another application: a GTK window asking to be full-screen.
const char* const fullScreenWindow =
    "import gi\n"
    "gi.require_version('Gtk', '3.0')\n"
    "from gi.repository import Gtk\n"
    "window = Gtk.Window(title='covering application')\n"
    "window.connect('destroy', Gtk.main_quit)\n"
    "window.fullscreen()\n"
    "window.show_all()\n"
    "Gtk.main()\n";

class CoveredSwayOutputEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = HeadlessSway::missingTools(); !missing.empty()) {
      return skipOrFailWithoutEnvironment("not installed: " + missing + " (scripts/setup installs them)");
    }
    compositor = std::make_unique<HeadlessSway>(swayConfiguration, 2);
    if (!compositor->isRunning()) return skipOrFailWithoutEnvironment("headless sway cannot run here: " + compositor->failure());
    buses = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(buses->isRunning());
    server.setPage("/wallpaper", reportingPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  }

  std::unique_ptr<ChildProcess> launch() {
    auto variables = compositor->clientEnvironment();
    variables["WAYLAND_DISPLAY"] = compositor->socketPath().substr(compositor->socketPath().rfind('/') + 1);
    variables.erase("GDK_BACKEND");
    const auto own = harness.privateEnvironment();
    variables.insert(own.begin(), own.end());
    variables.insert({{"GDK_BACKEND", ""}, {"XDG_CURRENT_DESKTOP", "sway"}, {"XDG_SESSION_ID", ""}});
    return OrvelleProcessHarness::launch(variables, "orvelle-covered-sway");
  }

  std::unique_ptr<HeadlessSway> compositor;
  std::unique_ptr<DBusTestBus> buses;
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
};

TEST_F(CoveredSwayOutputEndToEndTests, AFullScreenWindowHidesThePageOfItsOutputOnly) {
  auto orvelle = launch();
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/loaded/visible") >= 2; }, deadline)) << orvelle->standardError();

  ASSERT_TRUE(compositor->message({"focus", "output", "WL-2"}));
  auto application = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/python3", "-c", fullScreenWindow},
                                                    compositor->clientEnvironment(), "orvelle-covering-application");
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/visibility/hidden") >= 1; }, deadline))
      << orvelle->standardError() << application->standardError();
  // Both displays are decided together: had the other one been covered too,
  // its line would be there as well.
  EXPECT_EQ(occurrences(orvelle->standardError(), "is covered by other windows"), 1) << orvelle->standardError();

  // The window on a workspace not shown hides nothing: the output shows the page again.
  ASSERT_TRUE(compositor->message({"workspace", "3"}));
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/visibility/visible") >= 1; }, deadline)) << orvelle->standardError();
  ASSERT_TRUE(compositor->message({"workspace", "2"}));
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/visibility/hidden") >= 2; }, deadline)) << orvelle->standardError();

  application.reset();  // the window goes
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/visibility/visible") >= 2; }, deadline)) << orvelle->standardError();
  EXPECT_EQ(server.requestCount("/visibility/hidden"), 2);
  EXPECT_EQ(server.requestCount("/event/pause"), 0) << "covered is not paused";
  // The tray library's own fallback icon asserts on Wayland when no
  // StatusNotifier host runs; any other GTK or GLib complaint of ours counts.
  ASSERT_NO_FATAL_FAILURE(
      terminateCleanly(*orvelle, {"(orvelle:", {"gtk_widget_get_scale_factor: assertion 'GTK_IS_WIDGET (widget)' failed"}}));
}

}  // namespace
}  // namespace orvelle::testing
