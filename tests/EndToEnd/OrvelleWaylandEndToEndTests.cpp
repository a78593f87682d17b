// The real program on a private sway (Wayland, layer shell) with two outputs,
// a private session bus and a private system bus.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

const char* const swayConfiguration =
    "xwayland disable\n"
    "swaybg_command -\n"
    "output WL-1 mode 640x480 position 0 0\n"
    "output WL-2 mode 800x600 position 640 0\n";

class OrvelleWaylandEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = HeadlessSway::missingTools(); !missing.empty()) {
      return skipOrFailWithoutEnvironment("not installed: " + missing + " (scripts/setup installs them)");
    }
    compositor = std::make_unique<HeadlessSway>(swayConfiguration, 2);
    if (!compositor->isRunning()) return skipOrFailWithoutEnvironment("headless sway cannot run here: " + compositor->failure());
    buses = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(buses->isRunning());
    harness.storePreferences(R"({"wallpaperAddress":""})");
  }

  std::unique_ptr<ChildProcess> launch() {
    auto variables = compositor->clientEnvironment();
    // The web process sandbox reaches the compositor through the runtime
    // folder, as in a real session: the socket's name, not its full path.
    variables["WAYLAND_DISPLAY"] = compositor->socketPath().substr(compositor->socketPath().rfind('/') + 1);
    variables.erase("GDK_BACKEND");
    const auto own = harness.privateEnvironment();
    variables.insert(own.begin(), own.end());
    variables.insert({{"GDK_BACKEND", ""}, {"XDG_CURRENT_DESKTOP", "sway"}, {"XDG_SESSION_ID", ""}});
    return OrvelleProcessHarness::launch(variables, "orvelle-wayland");
  }

  // Waits until the output shows a moving, many-coloured page.
  bool showsThePage(const std::string& output) {
    const std::string path = harness.home().file(output + ".png");
    return spinUntil([&] { return compositor->screenshot(output, path) && distinctColours(path) > 50; }, deadline);
  }

  std::unique_ptr<HeadlessSway> compositor;
  std::unique_ptr<DBusTestBus> buses;
  OrvelleProcessHarness harness;
};

TEST_F(OrvelleWaylandEndToEndTests, ShowsTheBuiltInPageOnEveryOutputAndFollowsAnUnpluggedOne) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "wallpaper window added for display") == 2; },
                        deadline))
      << orvelle->standardError();
  EXPECT_TRUE(showsThePage("WL-1")) << orvelle->standardError();
  EXPECT_TRUE(showsThePage("WL-2")) << orvelle->standardError();

  ASSERT_TRUE(compositor->unplug("WL-2"));
  EXPECT_TRUE(orvelle->waitForStandardError("wallpaper window removed for display", deadline)) << orvelle->standardError();
  // The other output carries on, its window kept.
  EXPECT_TRUE(showsThePage("WL-1")) << orvelle->standardError();

  // The tray library's own fallback icon asserts on Wayland when no
  // StatusNotifier host runs; any other GTK or GLib complaint of ours counts.
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(
      *orvelle, {"(orvelle:", {"gtk_widget_get_scale_factor: assertion 'GTK_IS_WIDGET (widget)' failed"}}));
  const std::string errors = orvelle->standardError();
  // Every window made was removed again by the end.
  EXPECT_EQ(occurrences(errors, "wallpaper window added for display"),
            occurrences(errors, "wallpaper window removed for display"))
      << errors;
  EXPECT_EQ(errors.find("protocol error"), std::string::npos) << errors;
}

}  // namespace
}  // namespace orvelle::testing
