// The real program in the session's language: its tray menu as a panel reads
// it over D-Bus, and its settings window through the accessibility tree, in
// German, in Hebrew (laid out right to left) and, for a language without a
// catalogue, in English; and the settings window keeping its design width in
// every language it ships.

#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

DBusTestBus*& testBus = AccessibleSuite::bus;
VirtualDisplay*& display = AccessibleSuite::display;
AccessibilityBus*& accessibility = AccessibleSuite::accessibility;

struct LanguageCase {
  const char* language;  // LANGUAGE, as the session sets it
  // Tray entries besides the status line, in order; run from the build tree,
  // the reason updates are unavailable stands greyed under their item.
  std::vector<std::string> menuLabels;
  const char* windowTitle;              // the settings window opens on the Wallpaper pane
  std::vector<std::string> tabs;
  const char* wallpaperSwitch;
  bool rightToLeft;
};

// Test names and failures show the case by its language.
void PrintTo(const LanguageCase& example, std::ostream* out) { *out << example.language; }

// Where an element sits on screen: its left edge and width.
std::optional<std::pair<int, int>> horizontalExtent(const AccessibleElement& element) {
  AtspiComponent* component = atspi_accessible_get_component_iface(element.get());
  if (!component) return std::nullopt;
  AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
  g_object_unref(component);
  if (!rect) return std::nullopt;
  const std::pair<int, int> extent{rect->x, rect->width};
  g_free(rect);
  return extent;
}

class TranslatedProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AccessibleSuite::start(1280, 800); }
  static void TearDownTestSuite() { AccessibleSuite::stop(); }

  void SetUp() override {
    ASSERT_TRUE(AccessibleSuite::running());
    trayHost = std::make_unique<TrayHostMock>(*testBus);
    ASSERT_TRUE(trayHost->isRunning());
    harness.storePreferences(R"({"wallpaperAddress":""})");
  }

  std::unique_ptr<ChildProcess> launch(const char* language) const {
    auto variables = harness.x11Environment(*display, std::nullopt);
    for (auto& [name, value] : accessibility->clientEnvironment()) variables[name] = value;
    variables["GSETTINGS_BACKEND"] = "memory";
    // A desktop session's language settings: gettext reads LANGUAGE only in a
    // locale other than plain C.
    variables["LANGUAGE"] = language;
    variables["LC_ALL"] = "C.UTF-8";
    return OrvelleProcessHarness::launch(variables);
  }

  OrvelleProcessHarness harness;
  std::unique_ptr<TrayHostMock> trayHost;
};

class TranslatedProgramTests : public TranslatedProgram, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(TranslatedProgramTests, TrayMenuAndSettingsWindowSpeakTheSessionLanguage) {
  const LanguageCase& expected = GetParam();
  auto orvelle = launch(expected.language);
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();

  std::optional<std::string> item;
  ASSERT_TRUE(spinUntil([&] { return (item = trayHost->registeredItem()).has_value(); }, deadline)) << orvelle->standardError();
  const std::string menu = trayHost->menuPath(*item);
  std::vector<std::string> labels;
  for (const auto& [id, label] : trayHost->menuLabels(menu)) {
    if (!label.empty()) labels.push_back(label);
  }
  ASSERT_GE(labels.size(), 2U) << orvelle->standardError();
  // The status line, second, changes with the session; the entries do not.
  labels.erase(labels.begin() + 1);
  EXPECT_EQ(labels, expected.menuLabels);

  // A second launch opens the settings window.
  auto second = launch(expected.language);
  auto status = second->waitForExit(deadline);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second->standardError();
  std::optional<AccessibleElement> window;
  ASSERT_TRUE(spinUntil([&] { return (window = findWindow(*accessibility, expected.windowTitle)).has_value(); }, deadline))
      << "no window titled " << expected.windowTitle << "\n" << orvelle->standardError();
  EXPECT_EQ(window->name(), expected.windowTitle);
  for (const std::string& tab : expected.tabs) EXPECT_TRUE(window->showsElement(ATSPI_ROLE_RADIO_BUTTON, tab)) << tab;

  std::optional<AccessibleElement> control;
  ASSERT_TRUE(spinUntil([&] { return (control = window->find(ATSPI_ROLE_TOGGLE_BUTTON, expected.wallpaperSwitch)).has_value(); },
                        deadline))
      << expected.wallpaperSwitch;
  // The switch ends its row: on the right in a left-to-right language, on
  // the left in a right-to-left one, as GTK lays the row out for the locale.
  const auto windowExtent = horizontalExtent(*window);
  const auto switchExtent = horizontalExtent(*control);
  ASSERT_TRUE(windowExtent && switchExtent);
  const int switchCentre = switchExtent->first + switchExtent->second / 2;
  const int windowCentre = windowExtent->first + windowExtent->second / 2;
  EXPECT_EQ(switchCentre < windowCentre, expected.rightToLeft)
      << "switch centre " << switchCentre << ", window centre " << windowCentre;

  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

// Each language's title of the settings window, up to the pane's name, and
// the name of the playlist's rotation control.
struct WidthCase {
  const char* language;
  const char* titlePrefix;
  const char* playlistRow;
};
void PrintTo(const WidthCase& example, std::ostream* out) { *out << example.language; }

class TranslatedWindowWidthTests : public TranslatedProgram, public ::testing::WithParamInterface<WidthCase> {};

// Long translations wrap inside the window's design width instead of widening
// it, with every section of the Wallpaper pane shown (a stored playlist shows
// its own).
TEST_P(TranslatedWindowWidthTests, SettingsWindowKeepsItsDesignWidth) {
  const WidthCase& expected = GetParam();
  harness.storePreferences(R"({"wallpaperAddress":"","wallpaperPlaylist":["https://a.example","https://b.example"],)"
                           R"("playlistRotation":"interval","playlistIntervalInMinutes":1440,"playlistShuffled":true})");
  auto orvelle = launch(expected.language);
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto second = launch(expected.language);
  auto status = second->waitForExit(deadline);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second->standardError();
  std::optional<AccessibleElement> window;
  ASSERT_TRUE(spinUntil([&] { return (window = findWindow(*accessibility, expected.titlePrefix)).has_value(); }, deadline))
      << "no window titled " << expected.titlePrefix << "…\n" << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return window->find(ATSPI_ROLE_COMBO_BOX, expected.playlistRow).has_value(); }, deadline))
      << "no playlist section: no control named " << expected.playlistRow;
  EXPECT_EQ(window->size().first, 580) << window->name();
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindowWidthTests,
                         ::testing::Values(WidthCase{"xx", "Orvelle Settings \u2014 ", "Change the wallpaper"},
                                           WidthCase{"de", "Orvelle-Einstellungen \u2013 ", "Hintergrund wechseln"},
                                           WidthCase{"fr", "Param\u00e8tres d\u2019Orvelle \u2014 ", "Changer de fond"},
                                           WidthCase{"es", "Configuraci\u00f3n de Orvelle: ", "Cambiar el fondo"},
                                           WidthCase{"pt_BR", "Configura\u00e7\u00f5es do Orvelle \u2014 ", "Trocar o papel de parede"},
                                           WidthCase{"it", "Impostazioni di Orvelle \u2014 ", "Cambia lo sfondo"},
                                           WidthCase{"pl", "Ustawienia Orvelle \u2014 ", "Zmieniaj tapet\u0119"},
                                           WidthCase{"ja", "Orvelle \u306e\u8a2d\u5b9a \u2014 ", "\u58c1\u7d19\u306e\u5207\u308a\u66ff\u3048"},
                                           WidthCase{"zh_CN", "Orvelle \u8bbe\u7f6e\u2014\u2014", "\u66f4\u6362\u58c1\u7eb8"},
                                           WidthCase{"he", "\u05d4\u05d2\u05d3\u05e8\u05d5\u05ea Orvelle \u2014 ", "\u05d4\u05d7\u05dc\u05e4\u05ea \u05d4\u05d8\u05e4\u05d8"}),
                         [](const ::testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.language); });

INSTANTIATE_TEST_SUITE_P(
    Languages, TranslatedProgramTests,
    ::testing::Values(
        LanguageCase{"de",
                     {"Über Orvelle", "Hintergrundbild anhalten", "Hintergrundbild neu laden", "Mit Hintergrundbild interagieren",
                      "Einstellungen …", "Nach Aktualisierungen suchen …", "Diese Kopie von Orvelle wurde nicht aus ihrem",
                      "Paket installiert und kann sich daher nicht", "selbst aktualisieren.", "Orvelle beenden"},
                     "Orvelle-Einstellungen – Hintergrund",
                     {"Allgemein", "Hintergrund", "Info"},
                     "Live-Hintergrundbild anzeigen",
                     false},
        LanguageCase{"he",
                     {"על אודות Orvelle", "השהיית הטפט", "רענון הטפט", "אינטראקציה עם הטפט", "הגדרות…", "בדיקת עדכונים…",
                      "עותק זה של Orvelle לא הותקן מהחבילה שלו, ולכן", "אינו יכול לעדכן את עצמו.", "יציאה מ־Orvelle"},
                     "הגדרות Orvelle — טפט",
                     {"כללי", "טפט", "על אודות"},
                     "הצגת טפט חי",
                     true},
        LanguageCase{"xx",
                     {"About Orvelle", "Pause Wallpaper", "Reload Wallpaper", "Interact with Wallpaper", "Settings\u2026",
                      "Check for Updates\u2026", "This copy of Orvelle was not installed from its",
                      "package, so it cannot update itself.", "Quit Orvelle"},
                     "Orvelle Settings \u2014 Wallpaper",
                     {"General", "Wallpaper", "About"},
                     "Show live wallpaper",
                     false}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace orvelle::testing
