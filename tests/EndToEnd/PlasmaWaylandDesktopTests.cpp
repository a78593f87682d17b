// The real program on KDE Plasma's Wayland session, as Debian packages it:
// kwin_wayland and plasmashell (with its activity manager) on a private home
// and session bus. KWin runs nested, as a window of the test's X server, so
// the X server's screen shows what KWin's output shows and xdotool's clicks
// and keys reach KWin's clients. KWin raises plasmashell's desktop within its
// desktop layer (where layer-shell's background layer lives too) whenever the
// desktop is clicked or plasmashell starts, and describes its output with no
// make or model.

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/DesktopUnderTest.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/NestedKWin.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/TrayHostMock.h"
#include "fixtures/VirtualDisplay.h"
#include "fixtures/X11DesktopScreen.h"

namespace orvelle::testing {
namespace {

// Plasma starts slowly on a loaded machine with a software renderer.
constexpr double deadline = 120;

const char* const activityManager = "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd";

// An ordinary Wayland application window of one colour, maximised.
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

// A point on the empty desktop, away from the panel and the points read.
constexpr int menuX = 200;
constexpr int menuY = 250;

class PlasmaWaylandDesktopTests : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"plasmashell", activityManager, "xdotool"}) {
      if (!g_find_program_in_path(program)) {
        return skipOrFailWithoutEnvironment(std::string(program) + " is not installed (scripts/setup installs it)");
      }
    }
    if (const auto missing = NestedKWin::missingTools(); !missing.empty()) {
      return skipOrFailWithoutEnvironment("not installed: " + missing + " (scripts/setup installs kwin-wayland)");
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

    compositor = std::make_unique<NestedKWin>(display.name(), screenWidth, screenHeight, environment);
    if (!compositor->isRunning()) return skipOrFailWithoutEnvironment("kwin_wayland cannot run here: " + compositor->failure());
    const auto client = compositor->clientEnvironment();
    environment.insert_or_assign("XDG_CURRENT_DESKTOP", "KDE");
    environment.insert_or_assign("KDE_SESSION_VERSION", "5");
    for (const auto& [name, value] : client) environment.insert_or_assign(name, value);
    // xdotool talks to the X server KWin draws into.
    x11 = {{"DISPLAY", display.name()}};

    server.setPage("/wallpaper", wallpaperPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  }

  void TearDown() override {
    if (orvelle) orvelle->signal(SIGTERM);
  }

  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& command, const std::string& prefix) {
    return std::make_unique<ChildProcess>(command, environment, prefix);
  }

  // plasmashell, with the activity manager it refuses to load its desktop
  // without; ready once it is on the bus and its desktop is drawn.
  void startPlasma() {
    activities = start({activityManager}, "orvelle-plasma-wayland-activities");
    ASSERT_TRUE(spinUntil([&] { return bus->hasOwner(G_BUS_TYPE_SESSION, "org.kde.ActivityManager"); }, deadline))
        << "no activity manager: " << activities->standardError();
    ASSERT_NO_FATAL_FAILURE(startShell({"plasmashell"}));
  }

  void startShell(const std::vector<std::string>& command) {
    shell = start(command, "orvelle-plasma-wayland-shell");
    ASSERT_TRUE(spinUntil([&] { return bus->hasOwner(G_BUS_TYPE_SESSION, "org.kde.plasmashell"); }, deadline))
        << "plasmashell did not start: " << shell->standardError();
    // Its desktop drawn: the screen is no longer KWin's black.
    ASSERT_TRUE(spinUntil([&] { return screen->pixel(screenWidth / 2, screenHeight / 2) != 0x000000; }, deadline))
        << "plasmashell drew no desktop: " << shell->standardError();
  }

  bool showsSteadily(unsigned long colour) { return screen->showsSteadily(colour, steadyFor, deadline); }

  std::string seen() const {
    return screen->centreDescription() + "; program log:\n" + (orvelle ? orvelle->standardError() : "") +
           "\nKWin log (end):\n" + compositor->log().substr(compositor->log().size() > 2000 ? compositor->log().size() - 2000 : 0);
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
  std::unique_ptr<X11DesktopScreen> screen;
  std::unique_ptr<DBusTestBus> bus;
  std::unique_ptr<TrayHostMock> tray;
  std::unique_ptr<NestedKWin> compositor;
  std::unique_ptr<ChildProcess> activities;
  std::unique_ptr<ChildProcess> shell;
  std::unique_ptr<ChildProcess> orvelle;
};

TEST_F(PlasmaWaylandDesktopTests, TheWallpaperIsTheVisibleDesktop) {
  ASSERT_NO_FATAL_FAILURE(startPlasma());

  orvelle = OrvelleProcessHarness::launch(environment, "orvelle-plasma-wayland");
  ASSERT_TRUE(orvelle->waitForStandardError("wallpaper window added for display", deadline)) << seen();
  EXPECT_EQ(occurrences(orvelle->standardError(), "Wayland desktop found: KWin; the bottom layer, also while interacting"), 1)
      << seen();
  {
    SCOPED_TRACE("after start");
    ASSERT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  {
    SCOPED_TRACE("after a left-click on the empty desktop");
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  {
    SCOPED_TRACE("after a right-click on the empty desktop: Plasma's desktop menu opens through the wallpaper");
    ASSERT_NO_FATAL_FAILURE(click(menuX, menuY, 3));
    // The menu opens down and to the right of the click.
    EXPECT_TRUE(spinUntil([&] { return screen->pixel(menuX + 100, menuY + 60) != wallpaperColour; }, deadline))
        << "Plasma's desktop menu did not open";
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, x11));
    EXPECT_TRUE(spinUntil([&] { return screen->pixel(menuX + 100, menuY + 60) == wallpaperColour; }, deadline))
        << "Plasma's desktop menu did not close";
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  std::string menu;
  {
    SCOPED_TRACE("interaction mode: a click gives the page the keyboard, Escape ends it");
    std::optional<std::string> item;
    ASSERT_TRUE(spinUntil([&] { return (item = tray->registeredItem()).has_value(); }, deadline)) << seen();
    menu = tray->menuPath(*item);
    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 1));
    EXPECT_TRUE(clickUntil(x11, screenWidth / 2, screenHeight / 2, [&] { return server.requestCount("/click") > 0; }, deadline))
        << "clicks never reached the page";
    EXPECT_TRUE(typeUntil(x11, "a", [&] { return server.requestCount("/key/a") > 0; }, deadline))
        << "keys never reached the page: " << seen();
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, x11));
    EXPECT_TRUE(waitForLeaving(1)) << orvelle->standardError();
    // Resting, clicks reach Plasma again and keys no longer reach the page.
    const int clicks = server.requestCount("/click");
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    ASSERT_TRUE(runTool({"xdotool", "key", "b"}, x11));
    settleDisplay();
    EXPECT_EQ(server.requestCount("/click"), clicks);
    EXPECT_EQ(server.requestCount("/key/b"), 0);
  }
  {
    SCOPED_TRACE("an application window above it; a click into it ends interaction");
    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 2));
    // The page holds the keyboard, as after any click into it.
    const int before = server.requestCount("/click");
    EXPECT_TRUE(clickUntil(x11, screenWidth / 2, screenHeight / 2, [&] { return server.requestCount("/click") > before; }, deadline))
        << "clicks never reached the page";
    EXPECT_TRUE(typeUntil(x11, "c", [&] { return server.requestCount("/key/c") > 0; }, deadline)) << seen();
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06lx", applicationColour);
    auto application = start({"/usr/bin/python3", "-c", applicationScript, colour}, "orvelle-plasma-wayland-application");
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen() << "\napplication: " << application->standardError();
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(waitForLeaving(2)) << "interaction mode outlived a click into another window: " << seen();
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen();
    application->signal(SIGTERM);
    application->waitForExit(deadline);
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  {
    SCOPED_TRACE("after plasmashell --replace");
    auto previous = std::move(shell);
    shell = start({"plasmashell", "--replace"}, "orvelle-plasma-wayland-shell");
    ASSERT_TRUE(previous->waitForExit(deadline).has_value()) << shell->standardError();
    ASSERT_TRUE(spinUntil([&] { return bus->hasOwner(G_BUS_TYPE_SESSION, "org.kde.plasmashell"); }, deadline))
        << shell->standardError();
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    // Its desktop is Plasma's again under the wallpaper: the menu still opens.
    ASSERT_NO_FATAL_FAILURE(click(menuX, menuY, 3));
    EXPECT_TRUE(spinUntil([&] { return screen->pixel(menuX + 100, menuY + 60) != wallpaperColour; }, deadline))
        << "Plasma's desktop menu did not open after the restart";
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, x11));
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }

  const std::string log = orvelle->standardError();
  EXPECT_EQ(log.find("cannot be told apart"), std::string::npos) << log;
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(
      *orvelle, {"(orvelle:", {"gtk_widget_get_scale_factor: assertion 'GTK_IS_WIDGET (widget)' failed"}}));
  orvelle.reset();
}

}  // namespace
}  // namespace orvelle::testing
