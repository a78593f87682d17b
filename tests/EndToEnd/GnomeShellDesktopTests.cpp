// The real program on GNOME Shell with the Desktop Icons NG extension (DING),
// as Debian installs them, on a private X server: the shell runs on X11 with
// software rendering, a mocked logind on a private system bus, and a private
// home whose settings turn the extension on. DING draws its icons on a
// transparent desktop-type window of its own process, so the wallpaper
// belongs under that window: the icons stay visible above the page. What a
// person sees is read back from the screen.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
#include "fixtures/NestedGnomeShell.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/TrayHostMock.h"
#include "fixtures/VirtualDisplay.h"
#include "fixtures/X11DesktopScreen.h"

#include <X11/Xlib.h>

namespace orvelle::testing {
namespace {

// The shell starts in well under a minute on an idle machine with llvmpipe;
// the test machine is shared.
constexpr double deadline = 120;

const char* const dconfService = "/usr/libexec/dconf-service";
const char* const extensionFolder = "/usr/share/gnome-shell/extensions/ding@rastersoft.com";
// DING is a gjs script; its window carries gjs's class.
const char* const dingClass = "gjs";
const char* const placementLine = "wallpaper placed below the desktop icons of gjs";

// With Home and Trash hidden, the one file on the desktop takes DING's first
// cell, at the top left below the shell's top bar.
constexpr int iconCellLeft = 0;
constexpr int iconCellTop = 40;
constexpr int iconCellSize = 120;
// An empty spot of the desktop away from the points read, so DING's menu
// opened there hides none of them.
constexpr int emptyDesktopX = 1000;
constexpr int emptyDesktopY = 650;

using Command = std::vector<std::string>;

class GnomeShellDesktopTests : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"gnome-shell", "gjs", "gsettings", "xdotool"}) {
      ASSERT_NE(g_find_program_in_path(program), nullptr) << program << " is not installed (scripts/setup installs it)";
    }
    ASSERT_TRUE(g_file_test(dconfService, G_FILE_TEST_IS_EXECUTABLE))
        << dconfService << " is not installed (scripts/setup installs dconf-service)";
    ASSERT_TRUE(g_file_test(extensionFolder, G_FILE_TEST_IS_DIR))
        << "Desktop Icons NG is not installed (scripts/setup installs gnome-shell-extension-desktop-icons-ng)";
    ASSERT_TRUE(display.isRunning());
    screen = std::make_unique<X11DesktopScreen>(display.name(), screenWidth, screenHeight);
    ASSERT_TRUE(screen->isOpen());

    // A GNOME session on X11, as the display manager would start it.
    environment = harness.x11Environment(display, std::nullopt);
    environment["XDG_CURRENT_DESKTOP"] = "GNOME";
    environment["XDG_SESSION_TYPE"] = "x11";
    environment["LIBGL_ALWAYS_SOFTWARE"] = "1";
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    bus = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(bus->isRunning());
    // The shell asks logind for its session and will not start without it.
    logind = DBusMock::fromTemplate(*bus, G_BUS_TYPE_SYSTEM, "logind", "org.freedesktop.login1", "/org/freedesktop/login1");
    ASSERT_TRUE(logind && logind->isRunning());
    tray = std::make_unique<TrayHostMock>(*bus);
    ASSERT_TRUE(tray->isRunning());
    environment["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    environment["DBUS_SYSTEM_BUS_ADDRESS"] = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The settings service the session bus would start on demand: the shell
    // reads from it which extensions to run.
    settingsService = std::make_unique<ChildProcess>(Command{dconfService}, environment, "orvelle-dconf");
    ASSERT_TRUE(spinUntil([&] { return bus->hasOwner(G_BUS_TYPE_SESSION, "ca.desrt.dconf"); }, deadline))
        << settingsService->standardError();

    // A file on the desktop, so DING draws an icon; Home and Trash left off
    // so that icon takes the first cell.
    g_mkdir_with_parents(harness.home().file("Desktop").c_str(), 0700);
    writeFile(harness.home().file("Desktop/notes.txt"), "notes\n");
    for (const Command& setting : std::vector<Command>{
             {"org.gnome.shell", "enabled-extensions", "['ding@rastersoft.com']"},
             {"org.gnome.shell", "disable-user-extensions", "false"},
             {"org.gnome.shell.extensions.ding", "show-home", "false"},
             {"org.gnome.shell.extensions.ding", "show-trash", "false"}}) {
      Command command{"gsettings", "set"};
      command.insert(command.end(), setting.begin(), setting.end());
      ASSERT_TRUE(runTool(command, environment)) << setting[0] << " " << setting[1];
    }

    server.setPage("/wallpaper", wallpaperPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  }

  void TearDown() override {
    if (orvelle) orvelle->signal(SIGTERM);
  }

  // The window holding the window manager selection; 0 when none. The shell
  // replaced deletes the root's check window property as it leaves, after its
  // successor set it, so only the selection tells the successor is there.
  XWindowId managerSelectionOwner() const {
    return XGetSelectionOwner(screen->display(), XInternAtom(screen->display(), "WM_S0", False));
  }

  // Starts GNOME Shell, taking over from the window manager running, if any.
  std::unique_ptr<ChildProcess> startShell() {
    const XWindowId before = managerSelectionOwner();
    auto shell = std::make_unique<ChildProcess>(Command{"gnome-shell", "--x11", "--replace"}, environment,
                                                "orvelle-gnome-shell");
    EXPECT_TRUE(spinUntil(
        [&] {
          const XWindowId owner = managerSelectionOwner();
          return owner != 0 && owner != before;
        },
        deadline))
        << "GNOME Shell did not start: " << shell->standardError();
    return shell;
  }

  // DING's viewable desktop window and the process showing it.
  struct Ding {
    XWindowId window = 0;
    unsigned long pid = 0;
  };

  // DING's window from a process other than `previous`; none while there is
  // none. X may give a new process's window the number of one gone, so the
  // process tells them apart.
  std::optional<Ding> ding(unsigned long previous) const {
    for (XWindowId window : screen->windows([&](XWindowId window) {
           return screen->hasAtom(window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP") &&
                  screen->viewable(window) && screen->className(window) == dingClass;
         })) {
      const auto pid = screen->longs(window, "_NET_WM_PID", 6 /* XA_CARDINAL */);
      if (pid.size() == 1 && pid[0] != previous) return Ding{window, pid[0]};
    }
    return std::nullopt;
  }

  // Waits for DING's window from a process other than `previous`: the
  // extension starts DING once the shell has finished starting up, and again
  // whenever its process ends.
  Ding waitForDing(unsigned long previous = 0) {
    std::optional<Ding> found;
    EXPECT_TRUE(spinUntil([&] { return (found = ding(previous)).has_value(); }, deadline))
        << "no desktop window from DING; shell log:\n"
        << (shell ? shell->standardError() : "");
    return found.value_or(Ding{});
  }

  // DING's icon in its first cell drawn over the wallpaper: the cell shows
  // both the page's colour around the icon and the icon's light paper and
  // label. A wallpaper above DING leaves only its colour there; one hidden
  // below the shell's own background leaves none of it.
  struct IconCell {
    int wallpaper = 0;
    int light = 0;
  };
  IconCell iconCell() const {
    IconCell cell;
    for (int y = iconCellTop; y < iconCellTop + iconCellSize; y += 3) {
      for (int x = iconCellLeft; x < iconCellLeft + iconCellSize; x += 3) {
        const unsigned long colour = screen->pixel(x, y);
        if (colour == wallpaperColour) ++cell.wallpaper;
        const auto channel = [&](int shift) { return (colour >> shift) & 0xFF; };
        if (colour != 0xFFFFFFFFUL && channel(16) >= 0xD0 && channel(8) >= 0xD0 && channel(0) >= 0xD0) ++cell.light;
      }
    }
    return cell;
  }

  bool iconAboveWallpaper() const {
    return spinUntil(
        [&] {
          const IconCell cell = iconCell();
          return cell.wallpaper > 100 && cell.light > 20;
        },
        deadline);
  }

  std::string iconSeen() const {
    const IconCell cell = iconCell();
    return "icon cell: " + std::to_string(cell.wallpaper) + " wallpaper points, " + std::to_string(cell.light) +
           " light points; " + seen();
  }

  bool showsSteadily(unsigned long colour) { return screen->showsSteadily(colour, steadyFor, deadline); }

  std::string seen() const {
    return screen->centreDescription() + "; program log:\n" + (orvelle ? orvelle->standardError() : "");
  }

  void enterInteraction(const std::string& menu, int times) {
    ASSERT_TRUE(testing::enterInteraction(*tray, menu, *orvelle, times, deadline)) << orvelle->standardError();
  }

  bool waitForLeaving(int times) { return testing::waitForLeaving(*orvelle, times, deadline); }

  void click(int x, int y, int button) { ASSERT_TRUE(clickAt(environment, x, y, button)); }

  VirtualDisplay display{screenWidth, screenHeight};
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::map<std::string, std::string> environment;
  std::unique_ptr<X11DesktopScreen> screen;
  std::unique_ptr<DBusTestBus> bus;
  std::unique_ptr<DBusMock> logind;
  std::unique_ptr<ChildProcess> settingsService;
  std::unique_ptr<TrayHostMock> tray;
  std::unique_ptr<ChildProcess> shell;
  std::unique_ptr<ChildProcess> orvelle;
};

TEST_F(GnomeShellDesktopTests, TheWallpaperIsTheVisibleDesktopUnderTheIconsOfDesktopIconsNg) {
  shell = startShell();
  ASSERT_FALSE(HasFatalFailure());
  Ding desktop = waitForDing();
  ASSERT_NE(desktop.window, 0UL);
  ASSERT_TRUE(leaveGnomeShellOverview(*bus, deadline)) << shell->standardError();

  orvelle = OrvelleProcessHarness::launch(environment);
  ASSERT_TRUE(spinUntil([&] { return orvelle->standardError().find(placementLine) != std::string::npos; }, deadline))
      << orvelle->standardError();
  EXPECT_EQ(occurrences(orvelle->standardError(), "desktop found:"), 1) << orvelle->standardError();

  {
    SCOPED_TRACE("after start");
    ASSERT_TRUE(showsSteadily(wallpaperColour)) << seen();
    EXPECT_TRUE(iconAboveWallpaper()) << iconSeen();
  }

  // Out of the dash, the window switcher and the workspace thumbnails: the
  // shell lists neither desktop-type windows nor those that skip the task bar.
  const XWindowId wallpaper = screen->viewableWindowNamed(wallpaperTitle);
  ASSERT_NE(wallpaper, 0UL);
  EXPECT_FALSE(screen->overrideRedirect(wallpaper));
  for (const char* expected : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    EXPECT_TRUE(screen->hasAtom(wallpaper, "_NET_WM_STATE", expected)) << expected;
  }
  EXPECT_EQ(screen->atoms(wallpaper, "_NET_WM_WINDOW_TYPE"),
            std::vector<unsigned long>{screen->atom("_NET_WM_WINDOW_TYPE_DESKTOP")});

  {
    SCOPED_TRACE("after a left-click on the empty desktop");
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    EXPECT_TRUE(iconAboveWallpaper()) << iconSeen();
  }
  {
    SCOPED_TRACE("after a right-click on the empty desktop");
    const auto before = screen->popups(wallpaperTitle);
    ASSERT_NO_FATAL_FAILURE(click(emptyDesktopX, emptyDesktopY, 3));
    const auto opened = popupsOpenedSince(*screen, before, [](XWindowId) { return true; }, deadline);
    EXPECT_FALSE(opened.empty()) << "DING's menu did not open";
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, environment));
    EXPECT_TRUE(popupsClosed(*screen, opened, deadline)) << "DING's menu did not close";
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    EXPECT_TRUE(iconAboveWallpaper()) << iconSeen();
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
    EXPECT_TRUE(spinUntil([&] { return server.requestCount("/click") > 0; }, deadline))
        << "the click never reached the page";
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, environment));
    EXPECT_TRUE(waitForLeaving(1)) << orvelle->standardError();
    // Back under the icons.
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    EXPECT_TRUE(iconAboveWallpaper()) << iconSeen();
  }
  {
    SCOPED_TRACE("an application window above it, then another workspace");
    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 2));
    ASSERT_TRUE(spinUntil([&] { return focusedWindowName(display) == wallpaperTitle; }, deadline))
        << focusedWindowName(display);
    const XWindowId application = screen->showApplication(applicationColour);
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen();
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(waitForLeaving(2)) << "interaction mode outlived a click into another window; focus on "
                                   << focusedWindowName(display);
    // The application on the first workspace makes the shell add a second one.
    ASSERT_TRUE(runTool({"xdotool", "set_desktop", "1"}, environment));
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    EXPECT_TRUE(iconAboveWallpaper()) << iconSeen();
    ASSERT_TRUE(runTool({"xdotool", "set_desktop", "0"}, environment));
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen();
    screen->destroyWindow(application);
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    EXPECT_TRUE(iconAboveWallpaper()) << iconSeen();
  }
  {
    SCOPED_TRACE("after DING restarts");
    // The extension starts DING again when its process ends.
    // DING may have restarted by itself since it was last seen (the
    // extension restarts it on some display changes), so stop the current one.
    const Ding current = waitForDing();
    ASSERT_NE(current.pid, 0UL);
    const int stopped = kill(static_cast<pid_t>(current.pid), SIGTERM);
    ASSERT_TRUE(stopped == 0 || errno == ESRCH) << std::strerror(errno);
    desktop = waitForDing(current.pid);
    ASSERT_NE(desktop.window, 0UL);
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    EXPECT_TRUE(iconAboveWallpaper()) << iconSeen();
  }
  {
    SCOPED_TRACE("after GNOME Shell is replaced");
    auto previous = std::move(shell);
    shell = startShell();
    ASSERT_TRUE(previous->waitForExit(deadline).has_value()) << shell->standardError();
    EXPECT_FALSE(shell->hasExited()) << shell->standardError();
    desktop = waitForDing(desktop.pid);
    ASSERT_NE(desktop.window, 0UL);
    ASSERT_TRUE(leaveGnomeShellOverview(*bus, deadline)) << shell->standardError();
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    EXPECT_TRUE(iconAboveWallpaper()) << iconSeen();
  }

  const std::string log = orvelle->standardError();
  EXPECT_EQ(log.find("cannot be seen"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot be kept"), std::string::npos) << log;
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  orvelle.reset();
}

}  // namespace
}  // namespace orvelle::testing
