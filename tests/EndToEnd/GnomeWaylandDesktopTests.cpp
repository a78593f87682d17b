// The real program on GNOME Shell's Wayland session, as Debian packages it:
// gnome-shell 43 nested, as a window of the test's X server, so the X
// server's screen shows what the shell's output shows and xdotool's clicks
// and keys reach the shell and its clients. The shell has no layer shell, so
// the program runs through the shell's own Xwayland, which it finds the way a
// session's programs do (DISPLAY and XAUTHORITY as the shell hands them to the
// session). GNOME's background menu is known not to open through the
// wallpaper there (see the README).

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/DesktopUnderTest.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/NestedGnomeShell.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/TrayHostMock.h"
#include "fixtures/VirtualDisplay.h"
#include "fixtures/X11DesktopScreen.h"

namespace orvelle::testing {
namespace {

// The shell starts slowly on a loaded machine with a software renderer.
constexpr double deadline = 120;

// An ordinary Wayland application window of one colour, maximised: a native
// client of the shell, not of its Xwayland.
const char* const applicationScript = R"PY(
import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk
window = Gtk.Window(title='application')
colour = Gdk.RGBA(); colour.parse(sys.argv[1])
window.override_background_color(Gtk.StateFlags.NORMAL, colour)
window.connect('destroy', Gtk.main_quit)
window.maximize()
window.show_all()
Gtk.main()
)PY";

// Where the test clicks on the desktop: the shell draws the pointer into its
// output, so the pointer must rest away from the points the screen is read at.
constexpr int clickX = screenWidth / 2 + 60;
constexpr int clickY = screenHeight / 2 + 40;

class GnomeWaylandDesktopTests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_find_program_in_path("xdotool")) return skipOrFailWithoutEnvironment("xdotool is not installed (scripts/setup installs it)");
    if (const auto missing = NestedGnomeShell::missingTools(); !missing.empty()) {
      return skipOrFailWithoutEnvironment("not installed: " + missing + " (scripts/setup installs them)");
    }
    ASSERT_TRUE(display.isRunning());
    screen = std::make_unique<X11DesktopScreen>(display.name(), screenWidth, screenHeight);
    ASSERT_TRUE(screen->isOpen());

    environment = harness.privateEnvironment();
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    bus = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(bus->isRunning());
    tray = std::make_unique<TrayHostMock>(*bus);
    ASSERT_TRUE(tray->isRunning());
    environment["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    environment["DBUS_SYSTEM_BUS_ADDRESS"] = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    environment["XDG_SESSION_ID"] = "";

    shell = std::make_unique<NestedGnomeShell>(*bus, display.name(), screenWidth, screenHeight, environment);
    if (!shell->isRunning()) return skipOrFailWithoutEnvironment("gnome-shell cannot run here: " + shell->failure());
    for (const auto& [name, value] : shell->clientEnvironment()) environment.insert_or_assign(name, value);
    // xdotool talks to the X server the shell draws into.
    x11 = {{"DISPLAY", display.name()}};
    // The shell's Xwayland, for its window manager's workspaces.
    xwayland = {{"DISPLAY", shell->xwaylandDisplay()}, {"XAUTHORITY", environment["XAUTHORITY"]}};

    server.setPage("/wallpaper", wallpaperPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  }

  void TearDown() override {
    if (orvelle) orvelle->signal(SIGTERM);
  }

  bool showsSteadily(unsigned long colour) { return screen->showsSteadily(colour, steadyFor, deadline); }

  std::string seen() const {
    const std::string log = shell->log();
    return screen->centreDescription() + "; program log:\n" + (orvelle ? orvelle->standardError() : "") +
           "\nshell log (end):\n" + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  }

  void click(int x, int y, int button) { ASSERT_TRUE(clickAt(x11, x, y, button)); }

  void enterInteraction(const std::string& menu, int times) {
    ASSERT_TRUE(testing::enterInteraction(*tray, menu, *orvelle, times, deadline)) << orvelle->standardError();
  }

  bool waitForLeaving(int times) { return testing::waitForLeaving(*orvelle, times, deadline); }

  VirtualDisplay display{screenWidth, screenHeight};
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::map<std::string, std::string> environment;
  Environment x11;
  Environment xwayland;
  std::unique_ptr<X11DesktopScreen> screen;
  std::unique_ptr<DBusTestBus> bus;
  std::unique_ptr<TrayHostMock> tray;
  std::unique_ptr<NestedGnomeShell> shell;
  std::unique_ptr<ChildProcess> orvelle;
};

TEST_F(GnomeWaylandDesktopTests, TheWallpaperIsTheVisibleDesktopThroughXwayland) {
  ASSERT_TRUE(leaveGnomeShellOverview(*bus, deadline)) << seen();

  orvelle = OrvelleProcessHarness::launch(environment, "orvelle-gnome-wayland");
  ASSERT_TRUE(orvelle->waitForStandardError("wallpaper window added for display", deadline)) << seen();
  EXPECT_EQ(occurrences(orvelle->standardError(), "desktop found:"), 1) << seen();
  {
    SCOPED_TRACE("after start");
    ASSERT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  {
    SCOPED_TRACE("after a left-click on the empty desktop");
    ASSERT_NO_FATAL_FAILURE(click(clickX, clickY, 1));
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  std::string menu;
  {
    SCOPED_TRACE("interaction mode: the page gets clicks and keys, Escape ends it");
    std::optional<std::string> item;
    ASSERT_TRUE(spinUntil([&] { return (item = tray->registeredItem()).has_value(); }, deadline)) << seen();
    menu = tray->menuPath(*item);
    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 1));
    EXPECT_TRUE(clickUntil(x11, clickX, clickY, [&] { return server.requestCount("/click") > 0; }, deadline))
        << "clicks never reached the page: " << seen();
    EXPECT_TRUE(typeUntil(x11, "a", [&] { return server.requestCount("/key/a") > 0; }, deadline))
        << "keys never reached the page: " << seen();
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, x11));
    EXPECT_TRUE(waitForLeaving(1)) << seen();
    // Resting, neither clicks nor keys reach the page.
    const int clicks = server.requestCount("/click");
    ASSERT_NO_FATAL_FAILURE(click(clickX, clickY, 1));
    ASSERT_TRUE(runTool({"xdotool", "key", "b"}, x11));
    settleDisplay();
    EXPECT_EQ(server.requestCount("/click"), clicks);
    EXPECT_EQ(server.requestCount("/key/b"), 0);
  }
  {
    SCOPED_TRACE("an application above it; a click into it ends interaction; another workspace; closed, it leaves no hole");
    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 2));
    const int before = server.requestCount("/click");
    EXPECT_TRUE(clickUntil(x11, clickX, clickY, [&] { return server.requestCount("/click") > before; }, deadline))
        << "clicks never reached the page";
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06lx", applicationColour);
    auto applicationEnvironment = environment;
    applicationEnvironment["GDK_BACKEND"] = "wayland";
    ChildProcess application({"/usr/bin/python3", "-c", applicationScript, colour}, applicationEnvironment,
                             "orvelle-gnome-wayland-application");
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen() << "\napplication: " << application.standardError();
    ASSERT_NO_FATAL_FAILURE(click(clickX, clickY, 1));
    EXPECT_TRUE(waitForLeaving(2)) << "interaction mode outlived a click into another window: " << seen();
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen();
    // The application on the first workspace makes the shell add a second one.
    ASSERT_TRUE(runTool({"xdotool", "set_desktop", "1"}, xwayland));
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    ASSERT_TRUE(runTool({"xdotool", "set_desktop", "0"}, xwayland));
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen();
    application.signal(SIGTERM);
    application.waitForExit(deadline);
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }

  const std::string log = orvelle->standardError();
  EXPECT_EQ(log.find("cannot be seen"), std::string::npos) << log;
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  orvelle.reset();
}

}  // namespace
}  // namespace orvelle::testing
