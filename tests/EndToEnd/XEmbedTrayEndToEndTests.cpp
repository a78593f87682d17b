// The tray icon where the desktop's tray is an X11 (XEmbed) system tray and no
// StatusNotifierWatcher runs: fluxbox from the distribution's packages, with
// its tray in its toolbar, on a private X server with private buses. The real
// program docks its icon there, opens its menu from it with either button,
// gives way to a tray host that starts and comes back when it ends, and GTK
// has nothing to complain about.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/DesktopUnderTest.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/TrayHostMock.h"
#include "fixtures/VirtualDisplay.h"
#include "fixtures/X11DesktopScreen.h"

// After gtest: Xlib's macros (None, Bool, Status) clash with it.
#include <X11/Xlib.h>

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;
// The tray icon's window is titled as the icon.
constexpr const char* iconTitle = "Orvelle";
constexpr const char* aboutWindowTitle = "About Orvelle";

using Command = std::vector<std::string>;

struct DockedIcon {
  XWindowId window = 0;
  // Its centre and size, on the screen.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

double luminance(unsigned long colour) {
  auto channel = [](unsigned long value) {
    const double c = static_cast<double>(value & 0xFF) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour >> 16) + 0.7152 * channel(colour >> 8) + 0.0722 * channel(colour);
}

// The contrast between the icon's corner (the tray's background behind it)
// and the pixel of the icon that stands out most from it.
double iconContrast(const X11DesktopScreen& screen, const DockedIcon& icon) {
  const int left = icon.x - icon.width / 2;
  const int top = icon.y - icon.height / 2;
  const double background = luminance(screen.pixel(left, top));
  double best = 1;
  for (int y = top; y < top + icon.height; ++y) {
    for (int x = left; x < left + icon.width; ++x) {
      const double shown = luminance(screen.pixel(x, y));
      best = std::max(best, (std::max(shown, background) + 0.05) / (std::min(shown, background) + 0.05));
    }
  }
  return best;
}

class XEmbedTrayEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"fluxbox", "xdotool"}) {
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
    // No tray host on this bus until a test starts one.
    bus = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(bus->isRunning());
    environment["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    environment["DBUS_SYSTEM_BUS_ADDRESS"] = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // fluxbox would run a helper to paint the root window and report its failure in a window.
    g_mkdir_with_parents(harness.home().file(".fluxbox").c_str(), 0700);
    writeFile(harness.home().file(".fluxbox/overlay"), "background: none\n");

    server.setPage("/wallpaper", wallpaperPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");

    windowManager = std::make_unique<ChildProcess>(Command{"fluxbox"}, environment, "orvelle-desktop-wm");
    ASSERT_TRUE(spinUntil([&] { return screen->windowManagerCheck() != 0; }, deadline))
        << "the window manager did not start: " << windowManager->standardError();
  }

  void TearDown() override {
    if (orvelle) orvelle->signal(SIGTERM);
  }

  // The program's icons docked in the tray: viewable windows of that title
  // inside fluxbox's toolbar, not among the screen's own windows.
  std::vector<DockedIcon> dockedIcons() const {
    std::vector<DockedIcon> icons;
    const auto found = screen->windows(
        [&](XWindowId window) { return screen->title(window) == iconTitle && screen->viewable(window); }, 8);
    for (XWindowId window : found) {
      Window rootReturn = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(screen->display(), window, &rootReturn, &parent, &children, &count)) continue;
      if (children) XFree(children);
      if (parent == screen->root()) continue;
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(screen->display(), window, &attributes)) continue;
      int x = 0;
      int y = 0;
      Window child = 0;
      XTranslateCoordinates(screen->display(), window, screen->root(), 0, 0, &x, &y, &child);
      icons.push_back(DockedIcon{window, x + attributes.width / 2, y + attributes.height / 2, attributes.width, attributes.height});
    }
    return icons;
  }

  // The one icon docked: the library's own would stand beside the program's.
  // An icon just dropped may stay docked a moment while the tray lets it go.
  std::optional<DockedIcon> waitForDockedIcon() const {
    std::vector<DockedIcon> icons;
    spinUntil([&] { return (icons = dockedIcons()).size() == 1; }, deadline);
    if (icons.empty()) return std::nullopt;
    EXPECT_EQ(icons.size(), 1u) << "icons docked";
    return icons.front();
  }

  // Clicks the icon with `button` and returns the menus that opened.
  std::set<XWindowId> openMenu(const DockedIcon& icon, int button) {
    const auto before = screen->popups(wallpaperTitle);
    if (!clickAt(environment, icon.x, icon.y, button)) return {};
    return popupsOpenedSince(*screen, before, [](XWindowId) { return true; }, deadline);
  }

  std::string log() const { return orvelle ? orvelle->standardError() : ""; }

  VirtualDisplay display{screenWidth, screenHeight};
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::map<std::string, std::string> environment;
  std::unique_ptr<X11DesktopScreen> screen;
  std::unique_ptr<DBusTestBus> bus;
  std::unique_ptr<ChildProcess> windowManager;
  std::unique_ptr<ChildProcess> orvelle;
};

TEST_F(XEmbedTrayEndToEndTests, TheIconDocksOpensTheMenuAndGivesWayToATrayHost) {
  orvelle = OrvelleProcessHarness::launch(environment);
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << log();
  std::optional<DockedIcon> icon = waitForDockedIcon();
  ASSERT_TRUE(icon.has_value()) << "no icon in fluxbox's tray; program log:\n" << log();
  // Drawn, and legible on the tray (the symbolic icon takes the tray's colours).
  EXPECT_TRUE(spinUntil([&] { return iconContrast(*screen, *icon) >= 4.5; }, deadline))
      << "contrast " << iconContrast(*screen, *icon);

  for (int button : {1, 3}) {
    SCOPED_TRACE("button " + std::to_string(button) + " opens the menu, Escape closes it");
    const auto opened = openMenu(*icon, button);
    ASSERT_FALSE(opened.empty()) << "no menu opened; program log:\n" << log();
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, environment));
    EXPECT_TRUE(popupsClosed(*screen, opened, deadline)) << "the menu did not close";
  }
  {
    SCOPED_TRACE("the menu's first item, chosen with the keyboard, is the program's own About Orvelle, which opens its About window");
    const auto opened = openMenu(*icon, 1);
    ASSERT_FALSE(opened.empty()) << "no menu opened; program log:\n" << log();
    ASSERT_TRUE(runTool({"xdotool", "key", "Down", "Return"}, environment));
    EXPECT_TRUE(popupsClosed(*screen, opened, deadline)) << "the menu did not close";
    EXPECT_TRUE(spinUntil([&] { return screen->viewableWindowNamed(aboutWindowTitle) != 0; }, deadline))
        << "no About window; program log:\n" << log();
  }
  {
    SCOPED_TRACE("a tray host starts: the program registers its item and the docked icon goes");
    auto tray = std::make_unique<TrayHostMock>(*bus);
    ASSERT_TRUE(tray->isRunning());
    std::optional<std::string> item;
    ASSERT_TRUE(spinUntil([&] { return (item = tray->registeredItem()).has_value(); }, deadline)) << log();
    EXPECT_TRUE(spinUntil([&] { return dockedIcons().empty(); }, deadline)) << "the docked icon stayed";
    EXPECT_FALSE(tray->menuLabels(tray->menuPath(*item)).empty());
    tray.reset();
  }
  {
    SCOPED_TRACE("the tray host ends: the icon docks again and still opens the menu");
    icon = waitForDockedIcon();
    ASSERT_TRUE(icon.has_value()) << "no icon in fluxbox's tray; program log:\n" << log();
    const auto opened = openMenu(*icon, 1);
    EXPECT_FALSE(opened.empty()) << "no menu opened; program log:\n" << log();
    ASSERT_TRUE(runTool({"xdotool", "key", "Escape"}, environment));
    EXPECT_TRUE(popupsClosed(*screen, opened, deadline)) << "the menu did not close";
  }
  // No Gtk or Gdk complaint at all: the docked icon was never hidden and shown.
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  orvelle.reset();
}

// The same menu a tray host reads over D-Bus: from the build tree updates
// cannot work, and the menu says why under its greyed item.
TEST_F(XEmbedTrayEndToEndTests, TheMenuReadOverDBusSaysWhyUpdatesAreUnavailable) {
  TrayHostMock tray(*bus);
  ASSERT_TRUE(tray.isRunning());
  orvelle = OrvelleProcessHarness::launch(environment);
  std::optional<std::string> item;
  ASSERT_TRUE(spinUntil([&] { return (item = tray.registeredItem()).has_value(); }, deadline)) << log();
  const std::string menu = tray.menuPath(*item);
  using Row = TrayHostMock::MenuRow;
  const std::vector<Row> wanted{{"Check for Updates\u2026", false},
                                {"This copy of Orvelle was not installed from its", false},
                                {"package, so it cannot update itself.", false},
                                {"Quit Orvelle", true}};
  std::vector<Row> shown;
  EXPECT_TRUE(spinUntil(
      [&] {
        const auto rows = tray.menuRows(menu);
        auto start = std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row.label == "Check for Updates\u2026"; });
        shown.assign(start, rows.end());
        return shown == wanted;
      },
      deadline))
      << "menu from Check for Updates on:\n"
      << [&] {
           std::string text;
           for (const Row& row : shown) text += "  " + row.label + (row.enabled ? "" : " (greyed)") + "\n";
           return text;
         }()
      << "program log:\n"
      << log();
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  orvelle.reset();
}

}  // namespace
}  // namespace orvelle::testing
