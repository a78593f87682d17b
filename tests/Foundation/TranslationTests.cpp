// Texts through the real compiled catalogues of the build tree, as the
// program looks them up: plural forms, numbers in the language's own form,
// and English wherever a language or a text has no translation.

#include "Foundation/Translation.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "App/ControlCommand.h"
#include "App/ControlStatus.h"
#include "App/MenuModel.h"
#include "Displays/DisplayTitles.h"
#include "Playback/PlaybackDecision.h"
#include "Settings/EnergyUsageText.h"
#include "Settings/SettingsPane.h"

namespace orvelle {
namespace {

class TranslationTests : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
  }

  // The session's language as a desktop sets it: LANGUAGE over a UTF-8 locale
  // (gettext ignores LANGUAGE in the plain C locale).
  static void speak(const char* language, const char* catalogues = ORVELLE_BUILD_LOCALE_DIR) {
    setenv("LANGUAGE", language, 1);
    bindtextdomain(translationDomain, catalogues);
    bind_textdomain_codeset(translationDomain, "UTF-8");
    // A change of locale also makes gettext forget what it looked up before.
    std::setlocale(LC_ALL, "C");
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  }

  static std::vector<std::string> menuTitles(const MenuState& state) {
    std::vector<std::string> titles;
    for (const MenuEntry& entry : menuEntries(state)) {
      if (entry.kind != MenuEntry::Kind::separator) titles.push_back(entry.title);
    }
    return titles;
  }
};

struct CountCase {
  long long count;
  const char* displays;  // the status line
  const char* bytes;     // the memory figure
};

TEST_F(TranslationTests, PolishTakesEachOfItsThreePluralFormsByTheCount) {
  speak("pl");
  // One; two to four (but not twelve to fourteen); five and up, and the teens.
  const CountCase cases[] = {
      {1, "Odtwarzanie na 1 ekranie", "1 bajt"},     {2, "Odtwarzanie na 2 ekranach", "2 bajty"},
      {4, "Odtwarzanie na 4 ekranach", "4 bajty"},   {5, "Odtwarzanie na 5 ekranach", "5 bajtów"},
      {12, "Odtwarzanie na 12 ekranach", "12 bajtów"}, {22, "Odtwarzanie na 22 ekranach", "22 bajty"},
  };
  for (const CountCase& example : cases) {
    EXPECT_EQ(statusText(PlaybackDecision::playing(), example.count), example.displays) << example.count;
    EXPECT_EQ(memoryFootprintText(static_cast<std::uint64_t>(example.count)), example.bytes) << example.count;
  }
}

TEST_F(TranslationTests, GermanMenuWindowAndFiguresReadInGerman) {
  speak("de");
  MenuState state;
  state.displayCount = 2;
  EXPECT_EQ(menuTitles(state), (std::vector<std::string>{"Über Orvelle", "Läuft auf 2 Bildschirmen", "Hintergrundbild anhalten",
                                                         "Hintergrundbild neu laden", "Mit Hintergrundbild interagieren",
                                                         "Einstellungen …", "Nach Aktualisierungen suchen …", "Orvelle beenden"}));
  EXPECT_EQ(statusText(PlaybackDecision::playing(), 1), "Läuft auf 1 Bildschirm");
  EXPECT_EQ(settingsWindowTitle(SettingsPane::wallpaper), "Orvelle-Einstellungen – Hintergrund");
  // German writes a decimal comma.
  EXPECT_EQ(energyPercentageText(4.5), "4,5 %");
  EXPECT_EQ(energyPercentageText(37.2), "37 %");
  EXPECT_EQ(processorUsageText(123), "123 % eines Kerns");
  EXPECT_EQ(memoryFootprintText(1536), "1,5\u00a0KiB");
}

ScreenDescription monitor(const std::string& connector, const std::string& model, double x, double y) {
  ScreenDescription screen;
  screen.frame = ScreenFrame{x, y, 1920, 1080};
  screen.connectorName = connector;
  screen.localizedName = model;
  screen.name = connector.empty() ? model : connector;
  return screen;
}

struct TitlesCase {
  const char* language;
  std::vector<ScreenDescription> screens;
  std::vector<std::string> titles;
};

TEST_F(TranslationTests, DisplayTitlesSayWhereAMonitorSitsInTheLanguagesOwnWords) {
  const std::vector<ScreenDescription> grid{monitor("A", "M", 0, 0), monitor("B", "M", 1920, 0), monitor("C", "M", 0, 1080),
                                            monitor("D", "M", 1920, 1080)};
  const std::vector<ScreenDescription> row{monitor("A", "M", 0, 0), monitor("B", "M", 1920, 0), monitor("C", "M", 3840, 0)};
  // Two share the middle of a row of four: each is told by its corner.
  const std::vector<ScreenDescription> longRow{monitor("A", "M", 0, 0), monitor("B", "M", 1920, 0), monitor("C", "M", 3840, 0),
                                               monitor("D", "M", 5760, 0)};
  const std::vector<ScreenDescription> unnamed{monitor("", "", 0, 0), monitor("", "", 1920, 0)};
  const TitlesCase cases[] = {
      {"de", grid, {"A \u00b7 M \u00b7 oben links", "B \u00b7 M \u00b7 oben rechts", "C \u00b7 M \u00b7 unten links", "D \u00b7 M \u00b7 unten rechts"}},
      {"de", row, {"A \u00b7 M \u00b7 links", "B \u00b7 M \u00b7 Mitte", "C \u00b7 M \u00b7 rechts"}},
      {"de", longRow, {"A \u00b7 M \u00b7 an Position 0, 0", "B \u00b7 M \u00b7 an Position 1920, 0", "C \u00b7 M \u00b7 an Position 3840, 0",
                       "D \u00b7 M \u00b7 an Position 5760, 0"}},
      {"de", unnamed, {"Bildschirm 1", "Bildschirm 2"}},
      {"he", grid, {"A \u00b7 M \u00b7 למעלה משמאל", "B \u00b7 M \u00b7 למעלה מימין",
                    "C \u00b7 M \u00b7 למטה משמאל", "D \u00b7 M \u00b7 למטה מימין"}},
      {"he", row, {"A \u00b7 M \u00b7 משמאל", "B \u00b7 M \u00b7 באמצע", "C \u00b7 M \u00b7 מימין"}},
      // Without a catalogue for the language, the English words.
      {"xx", grid, {"A \u00b7 M \u00b7 top left", "B \u00b7 M \u00b7 top right", "C \u00b7 M \u00b7 bottom left", "D \u00b7 M \u00b7 bottom right"}},
  };
  for (const TitlesCase& example : cases) {
    speak(example.language);
    EXPECT_EQ(displayTitles(example.screens), example.titles) << example.language;
  }
}

TEST_F(TranslationTests, TheCommandLineExplainsAndRefusesInGermanWithItsNamesAsTyped) {
  speak("de");
  const std::string usage = controlUsageText();
  EXPECT_EQ(usage.rfind("Aufruf: orvelle [BEFEHL [OPTIONEN]]\n", 0), 0U) << usage;
  // Command and option names stay as they are typed.
  EXPECT_NE(usage.find("\n  set ADDRESS [--display NAME]  ADDRESS zeigen (auf einem Bildschirm)\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("\n  -h, --help                diesen Text anzeigen\n"), std::string::npos) << usage;
  EXPECT_EQ(parseControlArguments({"pause", "--json"}).error, "„pause“ hat keine Option „--json“");
  EXPECT_EQ(controlUsageHintText(), "„orvelle --help“ zeigt weitere Informationen.");

  ControlStatus status;
  status.statusLine = "Läuft auf 1 Bildschirm";
  status.displays = {{"AAAAAAAA-0000-5000-8000-000000000001", "DP-1", "DP-1", 1920, 1080, "", true, true}};
  status.energy = ControlEnergyStatus{12.5, 3.25, 104857600, "Low"};
  // Its figures in the language's form; the impact arrives by its English name.
  EXPECT_EQ(controlStatusText(status),
            "Läuft auf 1 Bildschirm\n"
            "DP-1: eingebaute Seite (eigene Adresse) (verdeckt)\n"
            "Energie: Prozessor 12,5 %, Grafik 3,2 %, Speicher 100 MB, Energiebedarf Niedrig\n");
}

struct LanguageCase {
  const char* language;  // LANGUAGE as the session sets it
  const char* status;    // the status line for two displays
  const char* title;     // the settings window's title on the General pane
};

TEST_F(TranslationTests, AnUnknownLanguageGetsEnglishAndARegionalVariantItsLanguage) {
  const LanguageCase cases[] = {
      {"xx", "Playing on 2 displays", "Orvelle Settings \u2014 General"},
      {"tlh", "Playing on 2 displays", "Orvelle Settings \u2014 General"},
      // gettext tries the language without its region.
      {"de_AT", "Läuft auf 2 Bildschirmen", "Orvelle-Einstellungen \u2013 Allgemein"},
      // The first language with a catalogue wins.
      {"xx:fr", "Lecture sur 2 \u00e9crans", "Param\u00e8tres d\u2019Orvelle \u2014 G\u00e9n\u00e9ral"},
  };
  for (const LanguageCase& example : cases) {
    speak(example.language);
    EXPECT_EQ(statusText(PlaybackDecision::playing(), 2), example.status) << example.language;
    EXPECT_EQ(settingsWindowTitle(SettingsPane::general), example.title) << example.language;
  }
}

TEST_F(TranslationTests, APartialCatalogueFallsBackToEnglishTextByText) {
  speak("de", ORVELLE_PARTIAL_LOCALE_DIR);
  MenuState state;
  state.displayCount = 5;
  // Translated where the catalogue has the text; English, never empty, where
  // it lacks it or has it untranslated.
  EXPECT_EQ(menuTitles(state), (std::vector<std::string>{"About Orvelle", "Läuft auf 5 Bildschirmen", "Hintergrundbild anhalten",
                                                         "Reload Wallpaper", "Interact with Wallpaper", "Settings\u2026",
                                                         "Check for Updates\u2026", "Quit Orvelle"}));
  EXPECT_EQ(energyPercentageText(4.5), "4.5 %") << "without the separator's translation the number stays as in English";
}

}  // namespace
}  // namespace orvelle
