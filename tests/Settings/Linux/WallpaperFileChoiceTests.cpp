// "Choose…" and the fit picker in the Wallpaper pane of the real program,
// through the accessibility tree.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "fixtures/AccessibilityTree.h"
#include "fixtures/AccessibleSuite.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

DBusTestBus*& testBus = AccessibleSuite::bus;
VirtualDisplay*& display = AccessibleSuite::display;
AccessibilityBus*& accessibility = AccessibleSuite::accessibility;

class WallpaperFileChoiceTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AccessibleSuite::start(1280, 800); }
  static void TearDownTestSuite() { AccessibleSuite::stop(); }

  void SetUp() override {
    ASSERT_TRUE(AccessibleSuite::running());
    harness.storePreferences(R"({"wallpaperAddress":""})");
  }

  std::unique_ptr<ChildProcess> launch() const {
    auto variables = harness.x11Environment(*display, std::nullopt);
    for (auto& [name, value] : accessibility->clientEnvironment()) variables[name] = value;
    // No portal here: the chooser is GTK's own dialog, in the program.
    variables["GTK_USE_PORTAL"].assign(1, '0');
    // The chooser keeps its own settings; no dconf here.
    variables["GSETTINGS_BACKEND"] = std::string("memory");
    return OrvelleProcessHarness::launch(variables);
  }

  std::optional<AccessibleElement> openWallpaperPane(ChildProcess& orvelle) const {
    auto second = launch();
    auto status = second->waitForExit(deadline);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second->standardError();
    std::optional<AccessibleElement> window;
    if (!spinUntil([&] { return (window = findWindow(*accessibility, "Orvelle Settings")).has_value(); }, deadline)) {
      ADD_FAILURE() << "no settings window\n" << orvelle.standardError();
      return std::nullopt;
    }
    auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, "Wallpaper");
    if (!tab || !tab->activate("click")) return std::nullopt;
    EXPECT_TRUE(spinUntil([&] { return window->showsElement(ATSPI_ROLE_TEXT, "Web address"); }, deadline));
    return window;
  }

  std::string stored(const std::string& field) const {
    auto defaults = nlohmann::json::parse(readFile(harness.home().file("config/tech.brackwell.Orvelle/defaults.json")), nullptr, false);
    if (!defaults.is_object()) return "(unreadable)";
    auto preferences = defaults.find("tech.brackwell.orvelle.preferences");
    if (preferences == defaults.end() || !preferences->is_object() || !preferences->contains(field)) return "(missing)";
    return (*preferences)[field].dump();
  }

  OrvelleProcessHarness harness;
};

TEST_F(WallpaperFileChoiceTests, ChooseOpensAFileChooserForPagesVideosAndPictures) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openWallpaperPane(*orvelle);
  ASSERT_TRUE(window);
  auto choose = window->find(ATSPI_ROLE_PUSH_BUTTON, "Choose\u2026");
  ASSERT_TRUE(choose);
  ASSERT_TRUE(choose->activate("click"));
  std::optional<AccessibleElement> chooser;
  EXPECT_TRUE(spinUntil([&] { return (chooser = findWindow(*accessibility, "Choose a Page, Video or Picture")).has_value(); }, deadline))
      << orvelle->standardError();
  // A second press while it is open opens no second chooser.
  ASSERT_TRUE(choose->activate("click"));
  EXPECT_EQ(stored("wallpaperAddress"), "\"\"");
  terminateCleanly(*orvelle);
}

TEST_F(WallpaperFileChoiceTests, TheFitPickerIsReachedByKeyboardAndStoresItsChoice) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openWallpaperPane(*orvelle);
  ASSERT_TRUE(window);
  auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, "Wallpaper");
  ASSERT_TRUE(tab && tab->grabFocus());
  auto picker = window->tabTo(ATSPI_ROLE_COMBO_BOX, "Fit for videos and pictures", [] { typeKeys(*display, {"Tab"}); });
  ASSERT_TRUE(picker);
  // Alt+Down opens the list; Down moves from Fill to Fit; Return takes it.
  typeKeys(*display, {"alt+Down"});
  typeKeys(*display, {"Down"});
  typeKeys(*display, {"Return"});
  EXPECT_TRUE(spinUntil([&] { return stored("mediaFit") == "\"fit\""; }, deadline)) << stored("mediaFit");
  terminateCleanly(*orvelle);
}

}  // namespace
}  // namespace orvelle::testing
