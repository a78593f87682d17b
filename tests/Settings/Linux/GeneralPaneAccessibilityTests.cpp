// The General pane of the real program's settings window, through the
// accessibility tree: its switches, launch at login on a private XDG tree, the
// tray icon as a mocked StatusNotifierWatcher sees it, and the energy figures,
// measured only while they are on screen.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "fixtures/AccessibilityTree.h"
#include "fixtures/AccessibleSuite.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/TrayHostMock.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;
constexpr const char* applicationName = "tech.brackwell.Orvelle";
const std::string started = "energy measuring started";
const std::string stopped = "energy measuring stopped";

DBusTestBus*& testBus = AccessibleSuite::bus;
VirtualDisplay*& display = AccessibleSuite::display;
AccessibilityBus*& accessibility = AccessibleSuite::accessibility;

class GeneralPaneAccessibilityTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AccessibleSuite::start(1280, 800); }
  static void TearDownTestSuite() { AccessibleSuite::stop(); }

  void SetUp() override {
    ASSERT_TRUE(AccessibleSuite::running());
    // The tray host, so the program shows its icon as a StatusNotifierItem.
    trayHost = std::make_unique<TrayHostMock>(*testBus);
    ASSERT_TRUE(trayHost->isRunning());
    harness.storePreferences(R"({"wallpaperAddress":""})");
  }

  // On a desktop whose pictures Orvelle can set (GNOME's settings, kept in
  // memory), unless `desktop` names another.
  std::unique_ptr<ChildProcess> launch(const std::string& desktop = "GNOME") const {
    auto variables = harness.x11Environment(*display, std::nullopt);
    for (auto& [name, value] : accessibility->clientEnvironment()) variables[name] = value;
    variables["G_MESSAGES_DEBUG"] = "tech.brackwell.orvelle";  // the energy monitor's debug lines, on stdout
    variables["XDG_CURRENT_DESKTOP"] = desktop;
    variables["GSETTINGS_BACKEND"] = "memory";
    return OrvelleProcessHarness::launch(variables);
  }

  // A second launch opens the settings window; then the General tab is chosen.
  std::optional<AccessibleElement> openGeneralPane(ChildProcess& orvelle, const std::string& desktop = "GNOME") const {
    auto second = launch(desktop);
    auto status = second->waitForExit(deadline);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second->standardError();
    std::optional<AccessibleElement> window;
    if (!spinUntil([&] { return (window = findWindow(*accessibility, "Orvelle Settings")).has_value(); }, deadline)) {
      ADD_FAILURE() << "no settings window\n" << orvelle.standardError();
      return std::nullopt;
    }
    if (!choosePane(*window, "General")) return std::nullopt;
    // The keyboard goes to the window, as after a click on its tab.
    auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, "General");
    EXPECT_TRUE(tab && tab->grabFocus());
    EXPECT_TRUE(spinUntil([&] { return tab->hasState(ATSPI_STATE_FOCUSED); }, deadline));
    return window;
  }

  // One Tab on the test's display: the focus moves on and the pane scrolls to it.
  void pressTab() const { typeKeys(*display, {"Tab"}); }
  std::optional<AccessibleElement> tabTo(const AccessibleElement& window, const std::string& label) const {
    return window.tabTo(ATSPI_ROLE_TOGGLE_BUTTON, label, [this] { pressTab(); });
  }

  static bool choosePane(const AccessibleElement& window, const std::string& pane) {
    auto tab = window.find(ATSPI_ROLE_RADIO_BUTTON, pane);
    EXPECT_TRUE(tab) << pane;
    if (!tab || !tab->activate("click")) return false;
    const std::string title = "Orvelle Settings \u2014 " + pane;
    const bool shown = spinUntil([&] { return window.name() == title; }, deadline);
    EXPECT_TRUE(shown) << window.name();
    // The pane's controls reach the accessibility tree a moment after the title.
    const std::string firstControl = pane == "General" ? "Launch Orvelle at login" : pane == "Wallpaper" ? "Show live wallpaper" : "";
    if (shown && !firstControl.empty()) {
      EXPECT_TRUE(spinUntil([&] { return window.showsElement(ATSPI_ROLE_TOGGLE_BUTTON, firstControl); }, deadline)) << firstControl;
    }
    return shown;
  }

  // The stored value of one preference field, as JSON text.
  std::string stored(const std::string& field) const {
    auto defaults = nlohmann::json::parse(readFile(harness.home().file("config/tech.brackwell.Orvelle/defaults.json")), nullptr, false);
    if (!defaults.is_object()) return "(unreadable)";
    auto preferences = defaults.find("tech.brackwell.orvelle.preferences");
    if (preferences == defaults.end() || !preferences->is_object() || !preferences->contains(field)) return "(missing)";
    return (*preferences)[field].dump();
  }

  // The tray icon's status ("Active" or "Passive"), read from the item the program registered.
  std::string trayIconStatus() const {
    const std::optional<std::string> item = trayHost->registeredItem();
    if (!item) return "(not registered)";
    const std::string& path = *item;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(testBus->session(), applicationName, path.c_str(), "org.freedesktop.DBus.Properties",
                                                  "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Status"), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
      std::string message = error->message;
      g_error_free(error);
      return "(" + message + ")";
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string status = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return status;
  }

  [[nodiscard]] std::string autostartEntry() const { return harness.home().file("config/autostart/tech.brackwell.Orvelle.desktop"); }
  [[nodiscard]] bool autostartEntryExists() const {
    struct stat info {};
    return ::stat(autostartEntry().c_str(), &info) == 0;
  }

  // The element below `parent` with `role` and `name`, shown or not: rows of
  // a scrolled pane read as hidden while on screen (see tabTo).
  static std::optional<AccessibleElement> descendant(const AccessibleElement& parent, AtspiRole role, const std::string& name) {
    atspi_accessible_clear_cache(parent.get());
    const gint count = atspi_accessible_get_child_count(parent.get(), nullptr);
    for (gint index = 0; index < count; ++index) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(parent.get(), index, nullptr);
      if (!child) continue;
      AccessibleElement element(child);
      if (element.role() == role && element.name() == name) return element;
      if (auto found = descendant(element, role, name)) return found;
    }
    return std::nullopt;
  }

  OrvelleProcessHarness harness;
  std::unique_ptr<TrayHostMock> trayHost;
};

struct SwitchCase {
  const char* label;
  const char* field;
  bool initially;
};

TEST_F(GeneralPaneAccessibilityTests, EachSwitchWritesItsOwnPreferenceAndTheIconGoesWithItsSwitch) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return trayIconStatus() == "Active"; }, deadline)) << trayIconStatus();
  auto window = openGeneralPane(*orvelle);
  ASSERT_TRUE(window);
  // The pane is taller than the window: its first sections show, the last is
  // below the fold until the pane scrolls.
  for (const char* section : {"Startup", "Menu Bar", "Energy Use"}) EXPECT_TRUE(window->showsElement(ATSPI_ROLE_PANEL, section)) << section;
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_PANEL, "Desktop Integration"));

  const SwitchCase switches[] = {
      {"Show menu bar icon", "menuBarIconVisible", true},
      {"Pause in Low Power Mode", "pauseInLowPowerMode", true},
      {"Pause on battery power", "pauseWhenOnBattery", false},
      {"Match system wallpaper to the live wallpaper", "synchronizeSystemWallpaper", false},
  };
  // What the record holds; the first write stores it whole.
  std::map<std::string, std::string> current;
  for (const SwitchCase& control : switches) current[control.field] = control.initially ? "true" : "false";
  for (const SwitchCase& control : switches) {
    auto toggle = tabTo(*window, control.label);
    ASSERT_TRUE(toggle) << control.label;
    // Reached by Tab, so the pane scrolled it into view. Its section is not read back here: after
    // a scroll GTK 3 sometimes measures a section of the scrolled pane as hidden while it is on
    // screen, as it does rows (one run in four under load).
    EXPECT_EQ(toggle->hasState(ATSPI_STATE_CHECKED), control.initially) << control.label;
    ASSERT_TRUE(toggle->activate()) << control.label;
    const std::string flipped = control.initially ? "false" : "true";
    EXPECT_TRUE(spinUntil([&] { return stored(control.field) == flipped; }, deadline)) << control.label << ": " << stored(control.field);
    EXPECT_TRUE(spinUntil([&] { return toggle->hasState(ATSPI_STATE_CHECKED) != control.initially; }, deadline)) << control.label;
    current[control.field] = flipped;
    for (const auto& [field, value] : current) EXPECT_EQ(stored(field), value) << control.label << " changed " << field;
  }
  // The menu bar icon switch is off now: the tray hides the icon, and it comes back with the switch.
  EXPECT_TRUE(spinUntil([&] { return trayIconStatus() == "Passive"; }, deadline)) << trayIconStatus();
  // Back up the pane: the focus goes round the window to the switch.
  auto iconSwitch = tabTo(*window, "Show menu bar icon");
  ASSERT_TRUE(iconSwitch);
  EXPECT_TRUE(spinUntil([&] { return !window->showsElement(ATSPI_ROLE_PANEL, "Desktop Integration"); }, deadline));
  ASSERT_TRUE(iconSwitch->activate());
  EXPECT_TRUE(spinUntil([&] { return trayIconStatus() == "Active"; }, deadline)) << trayIconStatus();
  EXPECT_EQ(stored("menuBarIconVisible"), "true");
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

TEST_F(GeneralPaneAccessibilityTests, OnADesktopWithoutPicturesToSetMatchingIsOffAndSaysWhy) {
  harness.storePreferences(R"({"wallpaperAddress":"","synchronizeSystemWallpaper":true})");
  for (const char* desktop : {"i3", "fluxbox", "SomethingNew"}) {
    auto orvelle = launch(desktop);
    ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
    auto window = openGeneralPane(*orvelle, desktop);
    ASSERT_TRUE(window) << desktop;
    // The switch cannot take the keyboard, so its row does: Tab still reaches
    // it and scrolls it into view.
    const std::string title = "Match system wallpaper to the live wallpaper";
    auto row = window->tabTo(ATSPI_ROLE_LIST_ITEM, title, [this] { pressTab(); });
    ASSERT_TRUE(row) << desktop;
    auto matching = descendant(*row, ATSPI_ROLE_TOGGLE_BUTTON, title);
    ASSERT_TRUE(matching) << desktop;
    EXPECT_FALSE(matching->isEnabled()) << desktop;
    EXPECT_FALSE(matching->hasState(ATSPI_STATE_CHECKED)) << desktop;
    EXPECT_TRUE(descendant(*window, ATSPI_ROLE_LABEL,
                           "Orvelle can\u2019t change this desktop\u2019s own wallpaper, so it can\u2019t match it here. It "
                           "can on GNOME, Cinnamon, MATE, Xfce, KDE Plasma, LXDE, LXQt and sway."))
        << desktop;
    EXPECT_EQ(stored("synchronizeSystemWallpaper"), "true") << desktop;  // kept for a desktop that can
    ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  }
}

TEST_F(GeneralPaneAccessibilityTests, LaunchAtLoginWritesAndRemovesTheAutostartEntryAndShowsTheDesktopsOwnChoice) {
  // Turned off in the desktop's own autostart settings: the switch shows off.
  ASSERT_EQ(::mkdir(harness.home().file("config/autostart").c_str(), 0700), 0);
  std::ofstream(autostartEntry()) << "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=orvelle\nHidden=true\n";
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openGeneralPane(*orvelle);
  ASSERT_TRUE(window);
  std::optional<AccessibleElement> toggle;
  ASSERT_TRUE(
      spinUntil([&] { return (toggle = window->find(ATSPI_ROLE_TOGGLE_BUTTON, "Launch Orvelle at login")).has_value(); }, deadline));
  EXPECT_FALSE(toggle->hasState(ATSPI_STATE_CHECKED));

  ASSERT_TRUE(toggle->activate());
  EXPECT_TRUE(
      spinUntil([&] { return readFile(autostartEntry()).find("Hidden=true") == std::string::npos && autostartEntryExists(); }, deadline))
      << readFile(autostartEntry());
  EXPECT_TRUE(spinUntil([&] { return toggle->hasState(ATSPI_STATE_CHECKED); }, deadline));
  EXPECT_TRUE(orvelle->waitForStandardError("launch-at-login registered", deadline)) << orvelle->standardError();

  ASSERT_TRUE(toggle->activate());
  EXPECT_TRUE(spinUntil([&] { return !autostartEntryExists(); }, deadline));
  EXPECT_TRUE(spinUntil([&] { return !toggle->hasState(ATSPI_STATE_CHECKED); }, deadline));
  EXPECT_TRUE(orvelle->waitForStandardError("launch-at-login unregistered", deadline)) << orvelle->standardError();
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

TEST_F(GeneralPaneAccessibilityTests, EnergyFiguresAreMeasuredOnlyWhileTheyAreOnScreen) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto second = launch();
  ASSERT_TRUE(second->waitForExit(deadline).has_value());
  std::optional<AccessibleElement> window;
  ASSERT_TRUE(spinUntil([&] { return (window = findWindow(*accessibility, "Orvelle Settings")).has_value(); }, deadline));
  // The window opens on the Wallpaper pane: nothing is measured yet.
  EXPECT_EQ(occurrences(orvelle->standardOutput(), started), 0) << orvelle->standardError();

  ASSERT_TRUE(choosePane(*window, "General"));
  EXPECT_TRUE(orvelle->waitForStandardOutput(started, deadline)) << orvelle->standardError();
  // The first report comes two seconds after measuring starts.
  std::optional<AccessibleElement> graphics;
  ASSERT_TRUE(spinUntil([&] { return (graphics = window->find(ATSPI_ROLE_LABEL, "Graphics (GPU)")).has_value(); }, deadline))
      << orvelle->standardError();
  const std::regex percentage(R"(\d+(\.\d)? %)");
  EXPECT_TRUE(std::regex_match(graphics->text(), percentage)) << graphics->text();
  auto processor = window->find(ATSPI_ROLE_LABEL, "Processor (CPU)");
  ASSERT_TRUE(processor);
  EXPECT_TRUE(std::regex_match(processor->text(), std::regex(R"(\d+(\.\d)? % of one core)"))) << processor->text();
  auto memory = window->find(ATSPI_ROLE_LABEL, "Memory");
  ASSERT_TRUE(memory);
  EXPECT_TRUE(std::regex_match(memory->text(), std::regex("\\d+\\.\\d\u00a0(KiB|MiB|GiB)"))) << memory->text();
  auto impact = window->find(ATSPI_ROLE_LABEL, "Energy impact");
  ASSERT_TRUE(impact);
  EXPECT_TRUE(std::regex_match(impact->text(), std::regex("Minimal|Low|Moderate|High|Very High"))) << impact->text();
  // The coloured dot is a picture of the level, not a "Record" icon.
  EXPECT_TRUE(spinUntil([&] { return window->showsElement(ATSPI_ROLE_IMAGE, "Energy impact level: " + impact->text()); }, deadline));
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_ICON, "Record"));
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_LABEL, "Measuring…"));
  auto advice = window->find(ATSPI_ROLE_LABEL, "Energy advice");
  ASSERT_TRUE(advice);
  EXPECT_FALSE(advice->text().empty());

  // Another pane: measuring stops once.
  ASSERT_TRUE(choosePane(*window, "Wallpaper"));
  EXPECT_TRUE(orvelle->waitForStandardOutput(stopped, deadline)) << orvelle->standardError();
  EXPECT_EQ(occurrences(orvelle->standardOutput(), stopped), 1);
  // Back again: the last figures show at once while measuring starts again.
  ASSERT_TRUE(choosePane(*window, "General"));
  EXPECT_TRUE(spinUntil([&] { return occurrences(orvelle->standardOutput(), started) == 2; }, deadline)) << orvelle->standardError();
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_LABEL, "Graphics (GPU)"));

  // Closing the window stops measuring; each showing was paired with one leaving.
  auto close = window->find(ATSPI_ROLE_PUSH_BUTTON, "Close");
  ASSERT_TRUE(close);
  ASSERT_TRUE(close->activate());
  EXPECT_TRUE(spinUntil([&] { return occurrences(orvelle->standardOutput(), stopped) == 2; }, deadline)) << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return !hasVisibleWindowNamed(*display, "Orvelle Settings \u2014 General"); }, deadline));
  EXPECT_EQ(occurrences(orvelle->standardOutput(), started), 2);
  EXPECT_EQ(occurrences(orvelle->standardOutput(), stopped), 2);
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

}  // namespace
}  // namespace orvelle::testing
