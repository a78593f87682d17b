// The real program's settings window as the desktop around it treats it: the
// keys a person presses in it, the desktop's dark style (a portal on the
// test's own session bus) and a scaled screen smaller than the window's design.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/AccessibilityTree.h"
#include "fixtures/AccessibleSuite.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

DBusTestBus*& testBus = AccessibleSuite::bus;
VirtualDisplay*& display = AccessibleSuite::display;
AccessibilityBus*& accessibility = AccessibleSuite::accessibility;

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where the X server has the visible window named `name`, in device pixels.
std::optional<WindowGeometry> windowGeometry(const std::string& name) {
  ChildProcess query({"xdotool", "search", "--onlyvisible", "--name", name, "getwindowgeometry", "--shell"},
                     {{"DISPLAY", display->name()}});
  query.waitForExit(20);
  std::map<std::string, int> values;
  std::istringstream lines(query.standardOutput());
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    try {
      values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
    } catch (...) {
    }
  }
  if (!values.count("WIDTH") || !values.count("HEIGHT")) return std::nullopt;
  return WindowGeometry{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// The mean brightness (0..255) of a screenshot's pixels inside `area`; -1 when unreadable.
double meanBrightness(const std::string& pngPath, const WindowGeometry& area) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(pngPath.c_str(), &error);
  if (!pixbuf) {
    if (error) g_error_free(error);
    return -1;
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  double sum = 0;
  int count = 0;
  for (int y = std::max(0, area.y); y < std::min(gdk_pixbuf_get_height(pixbuf), area.y + area.height); y += 4) {
    for (int x = std::max(0, area.x); x < std::min(gdk_pixbuf_get_width(pixbuf), area.x + area.width); x += 4) {
      const guchar* pixel = pixels + y * stride + x * channels;
      sum += (pixel[0] + pixel[1] + pixel[2]) / 3.0;
      ++count;
    }
  }
  g_object_unref(pixbuf);
  return count ? sum / count : -1;
}

class SettingsWindowDesktopTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AccessibleSuite::start(1920, 1080); }
  static void TearDownTestSuite() { AccessibleSuite::stop(); }

  void SetUp() override {
    ASSERT_TRUE(AccessibleSuite::running());
    // A white wallpaper, so the window's own colours stand out around it.
    server.setPage("/white", "<!doctype html><html><body style=\"margin:0;background:#ffffff\"></body></html>");
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/white") + R"("})");
  }

  std::unique_ptr<ChildProcess> launch(const std::map<std::string, std::string>& extra = {}) const {
    auto variables = harness.x11Environment(*display, std::nullopt);
    for (auto& [name, value] : accessibility->clientEnvironment()) variables[name] = value;
    for (auto& [name, value] : extra) variables[name] = value;
    return OrvelleProcessHarness::launch(variables);
  }

  // A second launch opens the settings window; the keyboard goes to it, as
  // after a click on its Wallpaper tab.
  std::optional<AccessibleElement> openSettings(const std::map<std::string, std::string>& extra = {}) const {
    auto second = launch(extra);
    auto status = second->waitForExit(deadline);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second->standardError();
    std::optional<AccessibleElement> window;
    if (!spinUntil([&] { return (window = findWindow(*accessibility, "Orvelle Settings")).has_value(); }, deadline)) return std::nullopt;
    auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, "Wallpaper");
    EXPECT_TRUE(tab && tab->grabFocus());
    EXPECT_TRUE(tab && spinUntil([&] { return tab->hasState(ATSPI_STATE_FOCUSED); }, deadline));
    return window;
  }

  std::string stored(const std::string& field) const {
    auto defaults = nlohmann::json::parse(readFile(harness.home().file("config/tech.brackwell.Orvelle/defaults.json")), nullptr, false);
    if (!defaults.is_object()) return "(unreadable)";
    auto preferences = defaults.find("tech.brackwell.orvelle.preferences");
    if (preferences == defaults.end() || !preferences->is_object() || !preferences->contains(field)) return "(missing)";
    return (*preferences)[field].dump();
  }

  static bool settingsWindowShown() { return hasVisibleWindowNamed(*display, "Orvelle Settings"); }

  // The window's mean brightness on screen; -1 when it cannot be measured.
  double windowBrightness() const {
    const auto geometry = windowGeometry("Orvelle Settings");
    const std::string screenshot = harness.home().file("window.png");
    if (!geometry || !display->screenshot(screenshot)) return -1;
    return meanBrightness(screenshot, *geometry);
  }

  std::unique_ptr<DBusMock> startPortal(unsigned colorScheme) const {
    auto portal = DBusMock::bare(*testBus, G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", portalPath, settingsInterface);
    EXPECT_TRUE(portal && portal->isRunning());
    const std::string scheme = std::to_string(colorScheme);
    const std::string notFound =
        "if args[0] != 'org.freedesktop.appearance' or args[1] != 'color-scheme':\n"
        "    raise dbus.exceptions.DBusException('no such setting', name='org.freedesktop.portal.Error.NotFound')\n";
    // The older Read wraps the value in a second variant; ReadOne does not.
    EXPECT_TRUE(portal->addMethod(portalPath, settingsInterface, "Read", "ss", "v",
                                  notFound + "ret = dbus.UInt32(" + scheme + ", variant_level=2)\n"));
    EXPECT_TRUE(portal->addMethod(portalPath, settingsInterface, "ReadOne", "ss", "v",
                                  notFound + "ret = dbus.UInt32(" + scheme + ", variant_level=1)\n"));
    return portal;
  }

  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
};

TEST_F(SettingsWindowDesktopTests, EscapeAndControlWCloseTheWindowAndTheMenuKeysWorkInIt) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();

  for (const char* closeKey : {"Escape", "ctrl+w"}) {
    auto window = openSettings();
    ASSERT_TRUE(window) << orvelle->standardError();
    ASSERT_TRUE(spinUntil(settingsWindowShown, deadline));
    ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {closeKey}));
    EXPECT_TRUE(spinUntil([] { return !settingsWindowShown(); }, deadline)) << closeKey << " left the window open";
  }

  // The tray menu's shortcuts, pressed in the settings window, do what its items do.
  auto window = openSettings();
  ASSERT_TRUE(window);
  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"ctrl+p"}));
  EXPECT_TRUE(spinUntil([&] { return stored("userPaused") == "true"; }, deadline)) << stored("userPaused");
  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"ctrl+p"}));
  EXPECT_TRUE(spinUntil([&] { return stored("userPaused") == "false"; }, deadline)) << stored("userPaused");
  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"ctrl+r"}));
  EXPECT_TRUE(orvelle->waitForStandardError("reloading wallpaper", deadline)) << orvelle->standardError();
  EXPECT_TRUE(settingsWindowShown());  // none of them closed the window

  ASSERT_NO_FATAL_FAILURE(typeKeys(*display, {"ctrl+q"}));
  const auto status = orvelle->waitForExit(deadline);
  ASSERT_TRUE(status.has_value()) << "Ctrl+Q did not quit\n" << orvelle->standardError();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(SettingsWindowDesktopTests, TheWindowFollowsTheDesktopsDarkStyle) {
  auto portal = startPortal(1);
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openSettings();
  ASSERT_TRUE(window) << orvelle->standardError();
  double brightness = -1;
  EXPECT_TRUE(spinUntil([&] { return (brightness = windowBrightness()) >= 0 && brightness < 100; }, deadline))
      << "brightness " << brightness;

  // The desktop turns light: so does the open window.
  ASSERT_TRUE(portal->emitSignal(portalPath, settingsInterface, "SettingChanged", "ssv",
                                 g_variant_new_parsed("[<'org.freedesktop.appearance'>, <'color-scheme'>, <uint32 2>]")));
  EXPECT_TRUE(spinUntil([&] { return (brightness = windowBrightness()) > 180; }, deadline)) << "brightness " << brightness;
  // GTK asks any portal for an inhibit monitor, which this stand-in does not offer.
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle, {"", {"Creating a portal monitor failed"}}));
}

TEST_F(SettingsWindowDesktopTests, OnAScaledScreenTheWindowFitsAndTheEndOfTheGeneralPaneIsReached) {
  // 1920 × 1080 pixels at scale 2: 960 × 540 points, less than the window's 600 points of height.
  // A desktop whose pictures Orvelle can set, so the pane's last switch is on offer.
  const std::map<std::string, std::string> scaled{{"GDK_SCALE", "2"}, {"XDG_CURRENT_DESKTOP", "GNOME"}, {"GSETTINGS_BACKEND", "memory"}};
  auto orvelle = launch(scaled);
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openSettings(scaled);
  ASSERT_TRUE(window) << orvelle->standardError();
  std::optional<WindowGeometry> geometry;
  ASSERT_TRUE(spinUntil([&] { return (geometry = windowGeometry("Orvelle Settings")).has_value(); }, deadline));
  EXPECT_GE(geometry->x, 0);
  EXPECT_GE(geometry->y, 0);
  EXPECT_LE(geometry->x + geometry->width, 1920) << geometry->width;
  EXPECT_LE(geometry->y + geometry->height, 1080) << geometry->height;
  EXPECT_GE(geometry->height, 1000);  // as tall as the screen allows, not shrunk further

  auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, "General");
  ASSERT_TRUE(tab && tab->activate("click"));
  ASSERT_TRUE(spinUntil([&] { return window->name() == "Orvelle Settings \u2014 General"; }, deadline));
  ASSERT_TRUE(tab->grabFocus());
  // The pane's last control, reached by Tab and scrolled into view.
  auto last = window->tabTo(ATSPI_ROLE_TOGGLE_BUTTON, "Match system wallpaper to the live wallpaper", [] { typeKeys(*display, {"Tab"}); });
  ASSERT_TRUE(last);
  EXPECT_TRUE(spinUntil([&] { return window->showsElement(ATSPI_ROLE_PANEL, "Desktop Integration"); }, deadline));
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

// `orvelle ARGUMENTS…` from a terminal; its exit status.
int runCommand(const std::map<std::string, std::string>& environment, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{ORVELLE_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ChildProcess process(command, environment, "orvelle-command");
  const auto status = process.waitForExit(deadline);
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

TEST_F(SettingsWindowDesktopTests, AnAddressSetFromTheCommandLineShowsInTheOpenWallpaperPane) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  const auto environment = harness.x11Environment(*display, std::nullopt);

  // The command line opens the window on the pane it names.
  ASSERT_EQ(runCommand(environment, {"settings", "about"}), 0);
  EXPECT_TRUE(spinUntil([] { return hasVisibleWindowNamed(*display, "Orvelle Settings \u2014 About"); }, deadline));
  ASSERT_EQ(runCommand(environment, {"settings", "wallpaper"}), 0);
  std::optional<AccessibleElement> window;
  ASSERT_TRUE(spinUntil([&] { return (window = findWindow(*accessibility, "Orvelle Settings \u2014 Wallpaper")).has_value(); }, deadline));
  auto field = window->find(ATSPI_ROLE_TEXT, "Web address");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), server.address("/white"));

  // One change: the field shows what the terminal stored, without reopening.
  ASSERT_EQ(runCommand(environment, {"set", "https://example.org/from-terminal"}), 0);
  EXPECT_TRUE(spinUntil([&] { return field->text() == "https://example.org/from-terminal"; }, deadline)) << field->text();
  EXPECT_EQ(stored("wallpaperAddress"), "\"https://example.org/from-terminal\"");
  // A refused address leaves the field and the store as they were.
  EXPECT_EQ(runCommand(environment, {"set", "ftp://example.org"}), 1);
  EXPECT_EQ(field->text(), "https://example.org/from-terminal");
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

}  // namespace
}  // namespace orvelle::testing
