// The real program on KDE Plasma's X11 session, as Debian packages it: kwin_x11
// and plasmashell (with its activity manager) on a private X server, home and
// session bus. plasmashell draws its backdrop and its icons on one desktop
// window, so the wallpaper sits directly above that window and under every
// application window. What a person sees is read back from the screen; what
// KWin thinks of the wallpaper window is asked of KWin itself.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/DesktopUnderTest.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/TrayHostMock.h"
#include "fixtures/VirtualDisplay.h"
#include "fixtures/X11DesktopScreen.h"

namespace orvelle::testing {
namespace {

// Plasma starts slowly on a loaded machine with a software renderer.
constexpr double deadline = 120;

const char* const activityManager = "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd";

// A KWin script that prints how KWin itself files the wallpaper window.
// KWin's window switcher lists only normal windows and dialogs.
const char* const windowReport = R"JS(
workspace.clientList().forEach(function (window) {
  if (window.caption !== "Orvelle wallpaper") return;
  print("wallpaper window in KWin: desktop=" + window.desktopWindow + " switcher=" +
        (window.normalWindow || window.dialog) + " taskbar=" + !window.skipTaskbar + " pager=" + !window.skipPager +
        " all desktops=" + window.onAllDesktops);
});
)JS";

class PlasmaDesktopTests : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"kwin_x11", "plasmashell", activityManager, "xdotool"}) {
      ASSERT_NE(g_find_program_in_path(program), nullptr) << program << " is not installed (scripts/setup installs it)";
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
    bus = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(bus->isRunning());
    tray = std::make_unique<TrayHostMock>(*bus);
    ASSERT_TRUE(tray->isRunning());
    environment["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    environment["DBUS_SYSTEM_BUS_ADDRESS"] = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // What KWin scripts print goes to KWin's log.
    environment["QT_LOGGING_RULES"] = "kwin_scripting.debug=true";
    environment["QT_QPA_PLATFORM"] = "xcb";

    // A file on the desktop, so Plasma draws an icon; two virtual desktops.
    g_mkdir_with_parents(harness.home().file("Desktop").c_str(), 0700);
    writeFile(harness.home().file("Desktop/notes.txt"), "notes\n");
    g_mkdir_with_parents(harness.home().file("config").c_str(), 0700);
    writeFile(harness.home().file("config/kwinrc"), "[Desktops]\nNumber=2\nRows=1\n");
    writeFile(harness.home().file("window-report.js"), windowReport);

    server.setPage("/wallpaper", wallpaperPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  }

  void TearDown() override {
    if (orvelle) orvelle->signal(SIGTERM);
  }

  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& command, const std::string& prefix) {
    return std::make_unique<ChildProcess>(command, environment, prefix);
  }

  void startKWin() {
    windowManager = start({"kwin_x11"}, "orvelle-plasma-kwin");
    ASSERT_TRUE(spinUntil([&] { return screen->windowManagerCheck() != 0; }, deadline))
        << "KWin did not start: " << windowManager->standardError();
  }

  // plasmashell, with the activity manager it refuses to load its desktop without.
  void startPlasma() {
    activities = start({activityManager}, "orvelle-plasma-activities");
    ASSERT_TRUE(spinUntil([&] { return bus->hasOwner(G_BUS_TYPE_SESSION, "org.kde.ActivityManager"); }, deadline))
        << "no activity manager: " << activities->standardError();
    shell = start({"plasmashell"}, "orvelle-plasma-shell");
    ASSERT_TRUE(spinUntil([&] { return screen->hasDesktopWindowOf("plasmashell"); }, deadline))
        << "no desktop window from plasmashell: " << shell->standardError();
  }

  bool showsSteadily(unsigned long colour) { return screen->showsSteadily(colour, steadyFor, deadline); }

  std::string seen() const {
    return screen->centreDescription() + "; program log:\n" + (orvelle ? orvelle->standardError() : "");
  }

  void click(int x, int y, int button) { ASSERT_TRUE(clickAt(environment, x, y, button)); }

  void enterInteraction(const std::string& menu, int times) {
    ASSERT_TRUE(testing::enterInteraction(*tray, menu, *orvelle, times, deadline)) << orvelle->standardError();
  }

  bool waitForLeaving(int times) { return testing::waitForLeaving(*orvelle, times, deadline); }

  // Runs the window report in KWin and returns the line it printed.
  std::string kwinsViewOfTheWallpaper() {
    GError* error = nullptr;
    GVariant* loaded = g_dbus_connection_call_sync(
        bus->session(), "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
        g_variant_new("(ss)", harness.home().file("window-report.js").c_str(), "orvelle-window-report"),
        G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (!loaded) {
      const std::string message = error->message;
      g_error_free(error);
      return "loadScript failed: " + message;
    }
    g_variant_unref(loaded);
    GVariant* started = g_dbus_connection_call_sync(bus->session(), "org.kde.KWin", "/Scripting",
                                                    "org.kde.kwin.Scripting", "start", nullptr, nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (!started) {
      const std::string message = error->message;
      g_error_free(error);
      return "start failed: " + message;
    }
    g_variant_unref(started);
    const std::string prefix = "wallpaper window in KWin: ";
    if (!windowManager->waitForStandardError(prefix, deadline)) return "no report; KWin log:\n" + windowManager->standardError();
    const std::string log = windowManager->standardError();
    const auto begin = log.find(prefix);
    return log.substr(begin, log.find('\n', begin) - begin);
  }

  VirtualDisplay display{screenWidth, screenHeight};
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::map<std::string, std::string> environment;
  std::unique_ptr<X11DesktopScreen> screen;
  std::unique_ptr<DBusTestBus> bus;
  std::unique_ptr<TrayHostMock> tray;
  std::unique_ptr<ChildProcess> windowManager;
  std::unique_ptr<ChildProcess> activities;
  std::unique_ptr<ChildProcess> shell;
  std::unique_ptr<ChildProcess> orvelle;
};

TEST_F(PlasmaDesktopTests, TheWallpaperIsTheVisibleDesktop) {
  ASSERT_NO_FATAL_FAILURE(startKWin());
  ASSERT_NO_FATAL_FAILURE(startPlasma());

  orvelle = OrvelleProcessHarness::launch(environment);
  // plasmashell's desktop window has an alpha channel, but KWin shows nothing
  // through a desktop window: only the slot above it is seen.
  ASSERT_TRUE(spinUntil(
      [&] {
        return orvelle->standardError().find(
                   "desktop found: window manager KWin, desktop window of plasmashell; wallpaper placed above the "
                   "desktop window of plasmashell (held by restack requests)") != std::string::npos;
      },
      deadline))
      << orvelle->standardError();
  EXPECT_EQ(occurrences(orvelle->standardError(), "desktop found:"), 1) << orvelle->standardError();

  SCOPED_TRACE("after start");
  ASSERT_TRUE(showsSteadily(wallpaperColour)) << seen();

  const XWindowId wallpaper = screen->viewableWindowNamed(wallpaperTitle);
  ASSERT_NE(wallpaper, 0UL);
  for (const char* expected : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    EXPECT_TRUE(screen->hasAtom(wallpaper, "_NET_WM_STATE", expected)) << expected;
  }
  EXPECT_EQ(kwinsViewOfTheWallpaper(),
            "wallpaper window in KWin: desktop=true switcher=false taskbar=false pager=false all desktops=true");

  {
    SCOPED_TRACE("after a left-click on the empty desktop");
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  {
    SCOPED_TRACE("after a right-click on the empty desktop: Plasma's desktop menu opens through the wallpaper");
    const auto before = screen->popups(wallpaperTitle);
    // Away from the icon in the corner and the points read.
    ASSERT_NO_FATAL_FAILURE(click(200, 250, 3));
    const auto opened = popupsOpenedSince(
        *screen, before, [&](XWindowId popup) { return screen->className(popup) == "plasmashell"; }, deadline);
    EXPECT_FALSE(opened.empty()) << "Plasma's desktop menu did not open";
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, environment));
    EXPECT_TRUE(popupsClosed(*screen, opened, deadline)) << "Plasma's desktop menu did not close";
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  std::string menu;
  {
    SCOPED_TRACE("interaction mode");
    std::optional<std::string> item;
    ASSERT_TRUE(spinUntil([&] { return (item = tray->registeredItem()).has_value(); }, deadline)) << seen();
    menu = tray->menuPath(*item);
    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 1));
    EXPECT_TRUE(typeUntil(environment, "a", [&] { return server.requestCount("/key/a") > 0; }, deadline))
        << "keys never reached the page; focus on " << focusedWindowName(display);
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(spinUntil([&] { return server.requestCount("/click") > 0; }, deadline)) << "the click never reached the page";
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, environment));
    EXPECT_TRUE(waitForLeaving(1)) << orvelle->standardError();
  }
  {
    SCOPED_TRACE("an application window above it, then the other virtual desktop");
    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 2));
    // The wallpaper holds the keyboard before the application opens, as when a
    // person opens one from interaction mode; otherwise KWin may focus the
    // application first and the wallpaper never has the keyboard to lose.
    ASSERT_TRUE(spinUntil([&] { return focusedWindowName(display) == wallpaperTitle; }, deadline))
        << "focus on " << focusedWindowName(display);
    const XWindowId application = screen->showApplication(applicationColour);
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen();
    // A click into the application gives it the keyboard, which ends interaction.
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(waitForLeaving(2)) << "interaction mode outlived a click into another window; focus on "
                                   << focusedWindowName(display);
    ASSERT_TRUE(runTool({"xdotool", "set_desktop", "1"}, environment));
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    ASSERT_TRUE(runTool({"xdotool", "set_desktop", "0"}, environment));
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen();
    screen->destroyWindow(application);
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  {
    SCOPED_TRACE("after plasmashell --replace");
    auto previous = std::move(shell);
    shell = start({"plasmashell", "--replace"}, "orvelle-plasma-shell");
    ASSERT_TRUE(previous->waitForExit(deadline).has_value()) << shell->standardError();
    ASSERT_TRUE(spinUntil([&] { return screen->hasDesktopWindowOf("plasmashell"); }, deadline))
        << "no desktop window from the new plasmashell: " << shell->standardError();
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  {
    SCOPED_TRACE("after kwin_x11 --replace");
    auto previous = std::move(windowManager);
    windowManager = start({"kwin_x11", "--replace"}, "orvelle-plasma-kwin");
    ASSERT_TRUE(previous->waitForExit(deadline).has_value()) << windowManager->standardError();
    EXPECT_FALSE(windowManager->hasExited()) << windowManager->standardError();
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }

  const std::string log = orvelle->standardError();
  EXPECT_EQ(log.find("cannot be seen"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot be kept"), std::string::npos) << log;
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle, {}));
  orvelle.reset();
}

// KWin ignores a restack request for the wallpaper after an application left
// full screen; the desktop window a click on the desktop lifts covered the
// wallpaper until the keeper fell back to mapping it again.
TEST_F(PlasmaDesktopTests, AClickOnTheDesktopAfterAnApplicationLeftFullScreen) {
  ASSERT_NO_FATAL_FAILURE(startKWin());
  ASSERT_NO_FATAL_FAILURE(startPlasma());
  orvelle = OrvelleProcessHarness::launch(environment);
  ASSERT_TRUE(spinUntil([&] { return orvelle->standardError().find("wallpaper placed") != std::string::npos; }, deadline))
      << orvelle->standardError();
  ASSERT_TRUE(showsSteadily(wallpaperColour)) << seen();

  // Beside the application window KWin places, away from the panel.
  const int x = screenWidth - 130;
  const int y = screenHeight / 2;
  const XWindowId application = screen->showApplication(applicationColour);
  ASSERT_TRUE(showsSteadily(applicationColour)) << seen();
  screen->setFullScreen(application, true);
  ASSERT_TRUE(spinUntil([&] { return screen->pixel(x, y) == applicationColour; }, deadline)) << seen();
  screen->setFullScreen(application, false);
  ASSERT_TRUE(spinUntil([&] { return screen->pixel(x, y) == wallpaperColour; }, deadline)) << seen();
  // The full-screen window covered the display, so its page stopped drawing; the click comes
  // once the program has seen it uncovered, else the page's return reads as a cover after it.
  if (orvelle->standardError().find("is covered by other windows") != std::string::npos) {
    ASSERT_TRUE(spinUntil([&] { return orvelle->standardError().find("is uncovered; its page draws again") != std::string::npos; },
                          deadline))
        << orvelle->standardError();
  }

  const std::string before = orvelle->standardError();
  ASSERT_NO_FATAL_FAILURE(click(x, y, 1));
  // Until the wallpaper is back for good: whatever covered it is named in the log.
  std::set<unsigned long> seenColours;
  gint64 since = 0;
  const bool back = spinUntil(
      [&] {
        const unsigned long colour = screen->pixel(x, y);
        seenColours.insert(colour);
        if (colour != wallpaperColour) {
          since = 0;
          return false;
        }
        const gint64 now = g_get_monotonic_time();
        if (since == 0) since = now;
        return now - since >= static_cast<gint64>(steadyFor * G_USEC_PER_SEC);
      },
      deadline);
  const std::string sinceClick = orvelle->standardError().substr(before.size());
  EXPECT_TRUE(back) << seen();
  if (seenColours.size() > 1) {
    EXPECT_NE(sinceClick.find("the desktop window of plasmashell covers the wallpaper; putting it back"), std::string::npos)
        << "the wallpaper was covered and nothing was logged:\n" << sinceClick;
  }
  EXPECT_EQ(sinceClick.find("cannot be"), std::string::npos) << sinceClick;
  screen->destroyWindow(application);
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle, {}));
  orvelle.reset();
}

}  // namespace
}  // namespace orvelle::testing
