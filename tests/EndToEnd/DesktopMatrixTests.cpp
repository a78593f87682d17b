// The real program on the real desktops a person runs on X11: each desktop's
// window manager and desktop program (from the distribution's packages)
// started on a private X server with a private home and session bus. What a
// person sees is read back from the screen: the wallpaper page paints one
// colour nobody else uses.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>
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

constexpr double deadline = 60;

using Command = std::vector<std::string>;

struct DesktopCase {
  const char* name;
  Command windowManager;
  // Starts a window manager that takes over from the running one; empty:
  // the running one is ended and started again.
  Command replacement;
  // The program that owns the desktop window and its icons; empty: none.
  Command desktop;
  // The desktop-type window that program shows (its class instance name).
  const char* desktopWindowClass;
  // Whether a right-click on the empty desktop opens the desktop's menu.
  bool hasDesktopMenu;
  // What the program says it chose.
  const char* placementLine;
  // Switches to the second workspace and back; empty: not checked.
  Command toSecondWorkspace;
  Command toFirstWorkspace;
  // Settings the desktop's programs need here, set before anything starts.
  std::vector<Command> settings = {};
  // Prints a setting of the person's that Orvelle changes while it runs: the
  // same before it starts and after it quits. Empty: none.
  Command personalSetting = {};
  // The desktop program draws its icons on a see-through window above the wallpaper.
  bool iconsAboveWallpaper = false;
  // The X server the desktop needs.
  DisplayServer server = DisplayServer::xvfb;
  // Variables its session sets (XDG_CURRENT_DESKTOP...).
  std::map<std::string, std::string> sessionVariables = {};
  // The session's other programs the window manager works with, started
  // after it (Budgie's budgie-daemon: its window switcher and desktop menu).
  std::vector<Command> sessionPrograms = {};
  // The class instance name of the menu a right-click on the empty desktop
  // opens; empty: any menu.
  const char* menuClass = "";
};

void PrintTo(const DesktopCase& desktop, std::ostream* out) { *out << desktop.name; }

const Command ewmhSecondWorkspace{"xdotool", "set_desktop", "1"};
const Command ewmhFirstWorkspace{"xdotool", "set_desktop", "0"};

// Every desktop gets its own test process, X server, buses and home.
class DesktopMatrixTests : public ::testing::TestWithParam<DesktopCase> {
 protected:
  void SetUp() override {
    const DesktopCase& desktop = GetParam();
    for (const Command* command : {&desktop.windowManager, &desktop.desktop}) {
      if (command->empty()) continue;
      ASSERT_NE(g_find_program_in_path((*command)[0].c_str()), nullptr)
          << (*command)[0] << " is not installed (scripts/setup installs it)";
    }
    ASSERT_TRUE(display.isRunning());
    screen = std::make_unique<X11DesktopScreen>(display.name(), screenWidth, screenHeight);
    ASSERT_TRUE(screen->isOpen());

    // The desktop programs keep their settings in the private home; the bus
    // starts the services they activate (xfconfd) with that home too.
    environment = harness.x11Environment(display, std::nullopt);
    for (const auto& [name, value] : GetParam().sessionVariables) environment.insert_or_assign(name, value);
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

    // A file on the desktop, so the desktop programs draw an icon.
    g_mkdir_with_parents(harness.home().file("Desktop").c_str(), 0700);
    writeFile(harness.home().file("Desktop/notes.txt"), "notes\n");
    // fluxbox would run a helper to paint the root window and report its failure in a window.
    g_mkdir_with_parents(harness.home().file(".fluxbox").c_str(), 0700);
    writeFile(harness.home().file(".fluxbox/overlay"), "background: none\n");
    writeFile(harness.home().file("i3.config"), "font pango:monospace 8\n");

    server.setPage("/wallpaper", wallpaperPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
    if (!GetParam().settings.empty()) {
      // The settings service the session bus would start on demand.
      settingsService = std::make_unique<ChildProcess>(Command{"/usr/libexec/dconf-service"}, environment, "orvelle-dconf");
      ASSERT_TRUE(spinUntil([&] { return bus->hasOwner(G_BUS_TYPE_SESSION, "ca.desrt.dconf"); }, deadline))
          << settingsService->standardError();
    }
    for (const Command& setting : GetParam().settings) ASSERT_TRUE(runTool(setting, environment)) << setting[0];
  }

  void TearDown() override {
    if (orvelle) orvelle->signal(SIGTERM);
  }

  Command expand(Command command) const {
    for (auto& argument : command) {
      if (argument == "{i3config}") argument = harness.home().file("i3.config");
    }
    return command;
  }

  std::unique_ptr<ChildProcess> start(const Command& command, const std::string& prefix) {
    return std::make_unique<ChildProcess>(expand(command), environment, prefix);
  }

  void startWindowManager() {
    const XWindowId before = screen->windowManagerCheck();
    windowManager = start(GetParam().windowManager, "orvelle-desktop-wm");
    ASSERT_TRUE(spinUntil(
        [&] {
          const XWindowId check = screen->windowManagerCheck();
          return check != 0 && check != before;
        },
        deadline))
        << "the window manager did not start: " << windowManager->standardError();
  }

  void startSessionPrograms() {
    for (const Command& program : GetParam().sessionPrograms) {
      ASSERT_NE(g_find_program_in_path(program[0].c_str()), nullptr)
          << program[0] << " is not installed (scripts/setup installs it)";
      sessionPrograms.push_back(start(program, "orvelle-desktop-session"));
    }
  }

  void startDesktop() {
    desktopProgram = start(GetParam().desktop, "orvelle-desktop-program");
    ASSERT_TRUE(spinUntil([&] { return screen->hasDesktopWindowOf(GetParam().desktopWindowClass); }, deadline))
        << "no desktop window from " << GetParam().desktopWindowClass << ": " << desktopProgram->standardError();
  }

  // Waits until the screen shows `colour` and keeps showing it.
  bool showsSteadily(unsigned long colour) { return screen->showsSteadily(colour, steadyFor, deadline); }

  std::string seen() const {
    return screen->centreDescription() + "; program log:\n" + (orvelle ? orvelle->standardError() : "");
  }

  // Enters interaction mode from the tray menu, the `times`-th time.
  void enterInteraction(const std::string& menu, int times) {
    ASSERT_TRUE(testing::enterInteraction(*tray, menu, *orvelle, times, deadline)) << orvelle->standardError();
  }

  // Types `key` until the page reports it (a key typed before the window holds the keyboard is lost).
  bool keyReachesPage(const std::string& key) {
    return typeUntil(environment, key, [&] { return server.requestCount("/key/" + key) > 0; }, deadline);
  }

  bool keyReachesApplication(XWindowId application, const std::string& key) {
    return typeUntil(environment, key, [&] { return screen->applicationReceivedKey(application, key); }, deadline);
  }

  bool waitForLeaving(int times) { return testing::waitForLeaving(*orvelle, times, deadline); }

  // The top-left corner, where the desktop's first icons sit, shows both the
  // page's colour and the icons drawn over it (a wallpaper above the icons
  // leaves only its colour there).
  bool iconsAboveWallpaper() const {
    return spinUntil(
        [&] {
          int wallpaper = 0;
          int other = 0;
          for (int y = 0; y < 400; y += 4) {
            for (int x = 0; x < 240; x += 4) {
              const unsigned long colour = screen->pixel(x, y);
              if (colour == wallpaperColour) {
                ++wallpaper;
              } else if (colour != 0xFFFFFFFFUL) {
                ++other;
              }
            }
          }
          return wallpaper > 500 && other > 50;
        },
        deadline);
  }

  // What `command` prints.
  std::string outputOf(const Command& command) {
    ChildProcess process(command, environment, "orvelle-desktop-tool");
    EXPECT_TRUE(process.waitForExit(deadline).has_value()) << command[0];
    return process.standardOutput();
  }

  // "; popups opened: budgie-daemon, ..." for what opened since `before`.
  std::string popupClasses(const std::set<XWindowId>& before) const {
    std::string classes;
    for (const XWindowId popup : screen->popups(wallpaperTitle)) {
      if (!before.contains(popup)) classes += (classes.empty() ? "" : ", ") + screen->className(popup);
    }
    return "; popups opened: " + (classes.empty() ? std::string("none") : classes);
  }

  void click(int x, int y, int button) { ASSERT_TRUE(clickAt(environment, x, y, button)); }

  VirtualDisplay display{screenWidth, screenHeight, GetParam().server};
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::map<std::string, std::string> environment;
  std::unique_ptr<X11DesktopScreen> screen;
  std::unique_ptr<DBusTestBus> bus;
  std::unique_ptr<TrayHostMock> tray;
  std::unique_ptr<ChildProcess> settingsService;
  std::vector<std::unique_ptr<ChildProcess>> sessionPrograms;
  std::unique_ptr<ChildProcess> windowManager;
  std::unique_ptr<ChildProcess> desktopProgram;
  std::unique_ptr<ChildProcess> orvelle;
};

TEST_P(DesktopMatrixTests, TheWallpaperIsTheVisibleDesktop) {
  const DesktopCase& desktop = GetParam();
  ASSERT_NO_FATAL_FAILURE(startWindowManager());
  ASSERT_NO_FATAL_FAILURE(startSessionPrograms());
  if (!desktop.desktop.empty()) {
    ASSERT_NO_FATAL_FAILURE(startDesktop());
  }

  const std::string personalSettingBefore = desktop.personalSetting.empty() ? "" : outputOf(desktop.personalSetting);
  orvelle = OrvelleProcessHarness::launch(environment);
  ASSERT_TRUE(spinUntil([&] { return orvelle->standardError().find(desktop.placementLine) != std::string::npos; },
                        deadline))
      << orvelle->standardError();
  EXPECT_EQ(occurrences(orvelle->standardError(), "desktop found:"), 1) << orvelle->standardError();

  SCOPED_TRACE("after start");
  ASSERT_TRUE(showsSteadily(wallpaperColour)) << seen();
  if (desktop.iconsAboveWallpaper) {
      EXPECT_TRUE(iconsAboveWallpaper()) << "no icons drawn over the wallpaper; " << seen();
    }

  // Out of the task bar, the pager and the window switcher (on every
  // workspace is seen on screen below).
  const XWindowId wallpaper = screen->viewableWindowNamed(wallpaperTitle);
  ASSERT_NE(wallpaper, 0UL);
  if (!screen->overrideRedirect(wallpaper)) {
    for (const char* expected : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
      EXPECT_TRUE(screen->hasAtom(wallpaper, "_NET_WM_STATE", expected)) << expected;
    }
    EXPECT_EQ(screen->atoms(wallpaper, "_NET_WM_WINDOW_TYPE"),
              std::vector<unsigned long>{screen->atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
  } else {
    // Task bars and window switchers list the window manager's clients; an
    // unmanaged window is never one.
    const auto clients = screen->windowList(screen->root(), "_NET_CLIENT_LIST");
    EXPECT_EQ(std::find(clients.begin(), clients.end(), wallpaper), clients.end());
  }

  {
    SCOPED_TRACE("after a left-click on the empty desktop");
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  {
    SCOPED_TRACE("after a right-click on the empty desktop");
    const auto before = screen->popups(wallpaperTitle);
    // Away from the points read, so an open menu hides none of them.
    ASSERT_NO_FATAL_FAILURE(click(120, 120, 3));
    if (desktop.hasDesktopMenu) {
      const std::string menuClass = desktop.menuClass;
      const auto opened = popupsOpenedSince(
          *screen, before, [&](XWindowId popup) { return menuClass.empty() || screen->className(popup) == menuClass; },
          deadline);
      EXPECT_FALSE(opened.empty()) << "the desktop's menu did not open" << popupClasses(before);
      ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, environment));
      EXPECT_TRUE(popupsClosed(*screen, opened, deadline)) << "the desktop's menu did not close";
    }
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    if (desktop.iconsAboveWallpaper) {
      EXPECT_TRUE(iconsAboveWallpaper()) << "no icons drawn over the wallpaper; " << seen();
    }
  }
  std::string menu;
  {
    SCOPED_TRACE("interaction mode: keys and clicks reach the page, Escape leaves it");
    std::optional<std::string> item;
    ASSERT_TRUE(spinUntil([&] { return (item = tray->registeredItem()).has_value(); }, deadline)) << seen();
    menu = tray->menuPath(*item);
    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 1));
    EXPECT_TRUE(keyReachesPage("a")) << "focus on " << focusedWindowName(display);
    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(spinUntil([&] { return server.requestCount("/click") > 0; }, deadline))
        << "the click never reached the page; focus on " << focusedWindowName(display) << "; " << seen();
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, environment));
    EXPECT_TRUE(waitForLeaving(1)) << orvelle->standardError();
    EXPECT_EQ(server.requestCount("/key/Escape"), 0);
    // Typed after leaving: it must never reach the page (checked once a later key has).
    ASSERT_TRUE(runTool({"xdotool", "key", "b"}, environment));
  }
  {
    SCOPED_TRACE("interaction mode over an application window: a click into it or Escape leaves, and it gets the keyboard");
    const XWindowId application = screen->showApplication(applicationColour);
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen();
    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 2));
    ASSERT_TRUE(spinUntil([&] { return focusedWindowName(display) == wallpaperTitle; }, deadline))
        << focusedWindowName(display) << "; " << seen();
    EXPECT_TRUE(keyReachesPage("c")) << "focus on " << focusedWindowName(display) << "; " << seen();
    EXPECT_EQ(server.requestCount("/key/b"), 0) << "a key typed after Escape reached the page";
    // The application stays above the interactive wallpaper.
    EXPECT_TRUE(showsSteadily(applicationColour)) << seen();

    ASSERT_NO_FATAL_FAILURE(click(screenWidth / 2, screenHeight / 2, 1));
    EXPECT_TRUE(waitForLeaving(2)) << "interaction mode outlived a click into another window; focus on "
                                   << focusedWindowName(display) << "; program log:\n" << orvelle->standardError();
    EXPECT_TRUE(keyReachesApplication(application, "d")) << "focus on " << focusedWindowName(display);

    ASSERT_NO_FATAL_FAILURE(enterInteraction(menu, 3));
    ASSERT_TRUE(spinUntil([&] { return focusedWindowName(display) == wallpaperTitle; }, deadline))
        << focusedWindowName(display);
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, environment));
    EXPECT_TRUE(waitForLeaving(3)) << orvelle->standardError();
    // The keyboard goes back to the window that had it before.
    EXPECT_TRUE(keyReachesApplication(application, "e")) << "focus on " << focusedWindowName(display);
    EXPECT_FALSE(screen->applicationReceivedKey(application, "Escape")) << "the Escape that left reached the application";
    EXPECT_EQ(server.requestCount("/key/d") + server.requestCount("/key/e"), 0);

    if (!desktop.toSecondWorkspace.empty()) {
      SCOPED_TRACE("another workspace");
      ASSERT_TRUE(runTool(desktop.toSecondWorkspace, environment));
      EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
      ASSERT_TRUE(runTool(desktop.toFirstWorkspace, environment));
      EXPECT_TRUE(showsSteadily(applicationColour)) << seen();
    }
    screen->destroyWindow(application);
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }
  if (!desktop.desktop.empty()) {
    SCOPED_TRACE("after the desktop program restarts");
    desktopProgram->signal(SIGTERM);
    ASSERT_TRUE(desktopProgram->waitForExit(deadline).has_value());
    ASSERT_TRUE(spinUntil([&] { return !screen->hasDesktopWindowOf(desktop.desktopWindowClass); }, deadline));
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
    if (desktop.iconsAboveWallpaper) {
      EXPECT_TRUE(iconsAboveWallpaper()) << "no icons drawn over the wallpaper; " << seen();
    }
  }
  {
    SCOPED_TRACE("after the window manager is replaced");
    if (desktop.replacement.empty()) {
      windowManager->signal(SIGTERM);
      ASSERT_TRUE(windowManager->waitForExit(deadline).has_value());
      // The server may give the next window manager's check window the same number.
      ASSERT_TRUE(spinUntil([&] { return screen->windowManagerCheck() == 0; }, deadline));
      ASSERT_NO_FATAL_FAILURE(startWindowManager());
    } else {
      // The one replaced leaves once the new one holds the screen (and may
      // clear the check window the new one has just set as it goes).
      auto previous = std::move(windowManager);
      windowManager = start(desktop.replacement, "orvelle-desktop-wm");
      ASSERT_TRUE(previous->waitForExit(deadline).has_value()) << windowManager->standardError();
      EXPECT_FALSE(windowManager->hasExited()) << windowManager->standardError();
    }
    EXPECT_TRUE(showsSteadily(wallpaperColour)) << seen();
  }

  const std::string log = orvelle->standardError();
  EXPECT_EQ(log.find("cannot be seen"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot be kept"), std::string::npos) << log;
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  orvelle.reset();
  if (!desktop.personalSetting.empty()) {
    EXPECT_EQ(outputOf(desktop.personalSetting), personalSettingBefore) << "the person's setting was not put back";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, DesktopMatrixTests,
    ::testing::Values(
        DesktopCase{"Xfce", {"xfwm4", "--compositor=off"}, {"xfwm4", "--replace", "--compositor=off"}, {"xfdesktop"},
                    "xfdesktop", true,
                    "wallpaper placed above the desktop window of xfdesktop (held by unmapping and mapping again)",
                    ewmhSecondWorkspace, ewmhFirstWorkspace},
        DesktopCase{"OpenboxWithPcmanfm", {"openbox"}, {"openbox", "--replace"}, {"pcmanfm", "--desktop"}, "pcmanfm", true,
                    "wallpaper placed above the desktop window of pcmanfm (held by restack requests)", ewmhSecondWorkspace,
                    ewmhFirstWorkspace},
        DesktopCase{"I3", {"i3", "-c", "{i3config}"}, {"i3", "-c", "{i3config}", "--replace"}, {}, "", false,
                    "wallpaper placed as an unmanaged window at the bottom of the stack", {"i3-msg", "workspace", "2"},
                    {"i3-msg", "workspace", "1"}},
        DesktopCase{"Fluxbox", {"fluxbox"}, {}, {}, "", true,
                    "wallpaper placed as an unmanaged window at the bottom of the stack", ewmhSecondWorkspace,
                    ewmhFirstWorkspace},
        DesktopCase{"FluxboxWithPcmanfm", {"fluxbox"}, {}, {"pcmanfm", "--desktop"}, "pcmanfm", true,
                    "wallpaper placed as an unmanaged window directly above the desktop window of pcmanfm",
                    ewmhSecondWorkspace, ewmhFirstWorkspace},
        DesktopCase{"Mutter", {"mutter", "--x11"}, {"mutter", "--x11", "--replace"}, {}, "", false,
                    "wallpaper placed at the bottom of the desktop layer", ewmhSecondWorkspace, ewmhFirstWorkspace},
        // Budgie as its session starts it: budgie-wm (mutter as a library),
        // budgie-daemon (its window switcher, which budgie-wm stops on every
        // workspace switch and crashes without) and budgie-desktop-view, which
        // draws the icons on a see-through desktop window and opens Budgie's
        // desktop menu of its own. Debian's Budgie has those icons off until
        // they are turned on in Budgie Desktop Settings.
        DesktopCase{"Budgie", {"budgie-wm"}, {"budgie-wm", "--replace"}, {"org.buddiesofbudgie.budgie-desktop-view"},
                    "org.buddiesofbudgie.budgie-desktop-view", true,
                    "wallpaper placed below the desktop icons of org.buddiesofbudgie.budgie-desktop-view",
                    ewmhSecondWorkspace, ewmhFirstWorkspace,
                    {{"gsettings", "set", "org.buddiesofbudgie.budgie-desktop-view", "show", "true"}}, {}, true,
                    DisplayServer::xvfb, {{"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "Budgie:GNOME"}},
                    {{"budgie-daemon"}}, "org.buddiesofbudgie.budgie-desktop-view"},
        // marco cannot restack on request and lifts caja's desktop window
        // again whenever it maps a window: the wallpaper is unmanaged.
        DesktopCase{"MateWithCaja", {"marco"}, {"marco", "--replace"}, {"caja", "--force-desktop", "--no-default-window"},
                    "desktop_window", true,
                    "wallpaper placed as an unmanaged window directly above the desktop window of caja",
                    ewmhSecondWorkspace, ewmhFirstWorkspace},
        // Cinnamon as a person runs it: the cinnamon shell (muffin and the
        // panel in one process) and nemo-desktop, which draws its icons on a
        // see-through window, and none at all while another program's desktop
        // window is below it, unless that program is on its ignored list.
        // muffin refuses Xvfb's screen mode (it has no refresh rate), so
        // Cinnamon runs on Xephyr.
        DesktopCase{"Cinnamon", {"cinnamon", "--sm-disable"}, {"cinnamon", "--replace", "--sm-disable"}, {"nemo-desktop"},
                    "nemo-desktop", true, "wallpaper placed below the desktop icons of nemo-desktop", ewmhSecondWorkspace,
                    ewmhFirstWorkspace, {{"gsettings", "set", "org.nemo.preferences", "treat-root-as-normal", "true"}},
                    {"gsettings", "get", "org.nemo.desktop", "ignored-desktop-handlers"}, true, DisplayServer::xephyr,
                    {{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}, {"XDG_SESSION_DESKTOP", "cinnamon"}, {"DESKTOP_SESSION", "cinnamon"}},
                    {}, "nemo-desktop"},
        // nemo-desktop run by hand in another session, under marco's compositor.
        DesktopCase{"NemoDesktop", {"marco", "--composite"}, {"marco", "--composite", "--replace"}, {"nemo-desktop"},
                    "nemo-desktop", true, "wallpaper placed below the desktop icons of nemo-desktop", ewmhSecondWorkspace,
                    ewmhFirstWorkspace,
                    {{"gsettings", "set", "org.nemo.preferences", "treat-root-as-normal", "true"}},
                    {"gsettings", "get", "org.nemo.desktop", "ignored-desktop-handlers"}, true},
        DesktopCase{"LxqtWithPcmanfmQt", {"openbox"}, {"openbox", "--replace"}, {"pcmanfm-qt", "--desktop"}, "pcmanfm-qt",
                    true, "wallpaper placed above the desktop window of pcmanfm-qt (held by restack requests)",
                    ewmhSecondWorkspace, ewmhFirstWorkspace}),
    [](const ::testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::testing
