// Desktops without a compositing manager (Openbox, i3, fluxbox): what a window
// closing over the wallpaper uncovers is the wallpaper's to repaint. The page
// here is still, so only the program's own repaint can fill the area again.
// The real window managers from the distribution's packages run on a private
// X server; xcompmgr stands in for a compositing manager started and ended
// while the program runs.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/DesktopUnderTest.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/VirtualDisplay.h"
#include "fixtures/X11DesktopScreen.h"

// After gtest: Xlib's macros (None, Bool, Status) clash with it.
#include <X11/Xlib.h>

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;
// A repaint answers the server's expose at once; the engine's compositing
// mode left the area black for 16 s and more on a still page.
constexpr double repaintDeadline = 12;

constexpr const char* modeOff =
    "web compositing mode off: no compositing manager runs, so the page repaints what closing windows uncover";
constexpr const char* modeChangedOn = "web compositing mode changed to on: a compositing manager runs";
constexpr const char* modeChangedOff =
    "web compositing mode changed to off: no compositing manager runs, so the page repaints what closing windows uncover";

// The application window closed over the wallpaper, at the top-left corner.
constexpr int windowWidth = 800;
constexpr int windowHeight = 600;

using Command = std::vector<std::string>;

struct BareDesktop {
  const char* name;
  Command windowManager;
};

void PrintTo(const BareDesktop& desktop, std::ostream* out) { *out << desktop.name; }

class UncompositedDesktopTests : public ::testing::TestWithParam<BareDesktop> {
 protected:
  void SetUp() override {
    for (const char* program : {GetParam().windowManager[0].c_str(), "xcompmgr", "xdotool"}) {
      if (!g_find_program_in_path(program)) {
        return skipOrFailWithoutEnvironment(std::string(program) + " is not installed (scripts/setup installs it)");
      }
    }
    ASSERT_TRUE(display.isRunning());
    screen = std::make_unique<X11DesktopScreen>(display.name(), screenWidth, screenHeight);
    ASSERT_TRUE(screen->isOpen());
    environment = harness.x11Environment(display, std::nullopt);
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // The choice is the program's: the test's own setting must not make it.
    environment["WEBKIT_DISABLE_COMPOSITING_MODE"] = "";
    bus = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(bus->isRunning());
    environment["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    environment["DBUS_SYSTEM_BUS_ADDRESS"] = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    g_mkdir_with_parents(harness.home().file(".fluxbox").c_str(), 0700);
    writeFile(harness.home().file(".fluxbox/overlay"), "background: none\n");
    writeFile(harness.home().file("i3.config"), "font pango:monospace 8\n");

    server.setPage("/wallpaper", wallpaperPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");

    Command command = GetParam().windowManager;
    for (auto& argument : command) {
      if (argument == "{i3config}") argument = harness.home().file("i3.config");
    }
    windowManager = std::make_unique<ChildProcess>(command, environment, "orvelle-desktop-wm");
    ASSERT_TRUE(spinUntil([&] { return screen->windowManagerCheck() != 0; }, deadline))
        << "the window manager did not start: " << windowManager->standardError();
  }

  void TearDown() override {
    if (orvelle) orvelle->signal(SIGTERM);
  }

  void launchAndSeeTheWallpaper() {
    orvelle = OrvelleProcessHarness::launch(environment);
    ASSERT_TRUE(orvelle->waitForStandardError(modeOff, deadline)) << orvelle->standardError();
    ASSERT_TRUE(screen->showsSteadily(wallpaperColour, steadyFor, deadline)) << seen();
  }

  // The first point of a grid across the closed window's area that does not
  // show `colour`, as "(x, y) shows #RRGGBB"; empty when all do. A hole may
  // cover only part of the area (its top rows, say).
  std::string firstPointNotShowing(unsigned long colour) const {
    for (int y = 20; y < windowHeight; y += (windowHeight - 40) / 6) {
      for (int x = 20; x < windowWidth; x += (windowWidth - 40) / 6) {
        if (const unsigned long shown = screen->pixel(x, y); shown != colour) {
          char text[64];
          snprintf(text, sizeof text, "(%d, %d) shows #%06lX", x, y, shown);
          return text;
        }
      }
    }
    return {};
  }

  // An unmanaged window, as menus and popups are: the window manager takes no part.
  XWindowId showMenu() const {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = applicationColour;
    const Window window = XCreateWindow(screen->display(), screen->root(), 0, 0, windowWidth, windowHeight, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(screen->display(), window);
    XSync(screen->display(), False);
    return window;
  }

  // Maps a window over the wallpaper (an application's, or a menu when
  // `menu`) and closes it: the whole area must show the wallpaper again in
  // time, and keep showing it.
  void openAndCloseAWindow(const std::string& when, bool menu = false) {
    SCOPED_TRACE(when);
    const XWindowId application = menu ? showMenu() : screen->showApplication(applicationColour, 0, 0, windowWidth, windowHeight);
    ASSERT_TRUE(screen->showsSteadily(applicationColour, steadyFor, deadline)) << seen();
    screen->destroyWindow(application);
    gint64 since = 0;
    std::string missing;
    const bool repainted = spinUntil(
        [&] {
          missing = firstPointNotShowing(wallpaperColour);
          if (!missing.empty()) {
            since = 0;
            return false;
          }
          if (since == 0) since = g_get_monotonic_time();
          return g_get_monotonic_time() - since >= static_cast<gint64>(steadyFor * G_USEC_PER_SEC);
        },
        repaintDeadline);
    EXPECT_TRUE(repainted) << "the closed window left a hole: " << missing << "; " << seen();
  }

  std::string seen() const {
    return screen->centreDescription() + "; program log:\n" + (orvelle ? orvelle->standardError() : "");
  }

  VirtualDisplay display{screenWidth, screenHeight};
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::map<std::string, std::string> environment;
  std::unique_ptr<X11DesktopScreen> screen;
  std::unique_ptr<DBusTestBus> bus;
  std::unique_ptr<ChildProcess> windowManager;
  std::unique_ptr<ChildProcess> orvelle;
};

TEST_P(UncompositedDesktopTests, AClosedWindowLeavesNoHole) {
  ASSERT_NO_FATAL_FAILURE(launchAndSeeTheWallpaper());
  // A hole shows on some closes and not others: several give it its chances.
  for (int round = 1; round <= 3; ++round) {
    ASSERT_NO_FATAL_FAILURE(openAndCloseAWindow("window closed, round " + std::to_string(round)));
    ASSERT_NO_FATAL_FAILURE(openAndCloseAWindow("menu closed, round " + std::to_string(round), true));
  }
  EXPECT_EQ(occurrences(orvelle->standardError(), "web compositing mode"), 1) << orvelle->standardError();
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  orvelle.reset();
}

TEST_P(UncompositedDesktopTests, TheModeFollowsACompositingManagerStartingAndStopping) {
  ASSERT_NO_FATAL_FAILURE(launchAndSeeTheWallpaper());

  auto compositor = std::make_unique<ChildProcess>(Command{"xcompmgr"}, environment, "orvelle-compositor");
  ASSERT_TRUE(orvelle->waitForStandardError(modeChangedOn, deadline)) << orvelle->standardError();
  EXPECT_TRUE(screen->showsSteadily(wallpaperColour, steadyFor, deadline)) << "with a compositing manager; " << seen();
  ASSERT_NO_FATAL_FAILURE(openAndCloseAWindow("window closed with a compositing manager"));

  compositor->signal(SIGTERM);
  ASSERT_TRUE(compositor->waitForExit(deadline).has_value());
  ASSERT_TRUE(orvelle->waitForStandardError(modeChangedOff, deadline)) << orvelle->standardError();
  EXPECT_TRUE(screen->showsSteadily(wallpaperColour, steadyFor, deadline)) << "after the compositing manager ended; " << seen();
  // The page composited while the manager ran must paint for itself again.
  for (int round = 1; round <= 3; ++round) {
    ASSERT_NO_FATAL_FAILURE(openAndCloseAWindow("window closed after the compositing manager ended, round " + std::to_string(round)));
    ASSERT_NO_FATAL_FAILURE(openAndCloseAWindow("menu closed after the compositing manager ended, round " + std::to_string(round), true));
  }
  EXPECT_EQ(occurrences(orvelle->standardError(), "web compositing mode"), 3) << orvelle->standardError();
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  orvelle.reset();
}

INSTANTIATE_TEST_SUITE_P(Desktop, UncompositedDesktopTests,
                         ::testing::Values(BareDesktop{"Openbox", {"openbox"}}, BareDesktop{"I3", {"i3", "-c", "{i3config}"}},
                                           BareDesktop{"Fluxbox", {"fluxbox"}}),
                         [](const ::testing::TestParamInfo<BareDesktop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::testing
