// The About pane of the real program's settings window, through the
// accessibility tree. The program runs from the build tree, where it cannot
// update itself, so its update service never lets a check start.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "BuildConfiguration.h"
#include "Settings/AboutPaneContent.h"
#include "fixtures/AccessibilityTree.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;
const char* const automaticChecksKey = "tech.brackwell.orvelle.automaticallyChecksForUpdates";

TEST(AboutPaneAccessibilityTests, ShowsTheVersionAndWhyUpdatesCannotWorkWithBothControlsOff) {
  DBusTestBus bus;
  ASSERT_TRUE(bus.isRunning());
  VirtualDisplay display(1280, 800);
  ASSERT_TRUE(display.isRunning());
  AccessibilityBus accessibility(display.name());
  ASSERT_TRUE(accessibility.isRunning()) << accessibility.failure();

  OrvelleProcessHarness harness;
  harness.storePreferences(R"({"wallpaperAddress":""})");
  auto variables = harness.x11Environment(display, std::nullopt);
  for (auto& [name, value] : accessibility.clientEnvironment()) variables[name] = value;
  auto orvelle = OrvelleProcessHarness::launch(variables);
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  ASSERT_TRUE(orvelle->waitForStandardError("Software updates are unavailable", deadline)) << orvelle->standardError();

  // A second launch opens the settings window.
  auto second = OrvelleProcessHarness::launch(variables);
  ASSERT_TRUE(second->waitForExit(deadline).has_value());
  std::optional<AccessibleElement> window;
  ASSERT_TRUE(spinUntil([&] { return (window = findWindow(accessibility, "Orvelle Settings")).has_value(); }, deadline))
      << orvelle->standardError();
  auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, "About");
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->activate("click"));
  ASSERT_TRUE(spinUntil([&] { return window->name() == "Orvelle Settings \u2014 About"; }, deadline)) << window->name();

  const std::string versionLine = std::string("Version ") + build::shortVersion + " (" + build::buildNumber + ")";
  EXPECT_TRUE(spinUntil([&] { return window->showsElement(ATSPI_ROLE_LABEL, versionLine); }, deadline)) << versionLine;
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_LABEL, "Part of the Kestrin Suite by Brackwell Technologies Limited."));

  auto checkNow = window->find(ATSPI_ROLE_PUSH_BUTTON, "Check for Updates Now");
  ASSERT_TRUE(checkNow);
  EXPECT_FALSE(checkNow->isEnabled()) << "no check can start from a build tree";

  // Why, in the person's words, instead of the promise of a daily check.
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_LABEL,
                                   "This copy of Orvelle was not installed from its package, so it cannot update itself."));
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_LABEL, about::updatesFooter));
  auto automaticChecks = window->find(ATSPI_ROLE_TOGGLE_BUTTON, "Automatically check for updates");
  ASSERT_TRUE(automaticChecks);
  EXPECT_TRUE(automaticChecks->hasState(ATSPI_STATE_CHECKED)) << "the setting, on by default, is left as it is";
  EXPECT_FALSE(automaticChecks->isEnabled()) << "a switch that would change nothing cannot be flipped";
  automaticChecks->activate();

  // A GTK 3 link button shows itself as a push button that opens its address.
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_PUSH_BUTTON, build::websiteTitle)) << "the website link";
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  // The switch's action, asked for above, wrote nothing.
  const std::string defaultsPath = harness.home().file("config/tech.brackwell.Orvelle/defaults.json");
  auto defaults = nlohmann::json::parse(readFile(defaultsPath), nullptr, false);
  EXPECT_FALSE(defaults.is_object() && defaults.contains(automaticChecksKey)) << defaults.dump();
  EXPECT_EQ(occurrences(orvelle->standardError(), "Automatic update checks set to"), 0) << orvelle->standardError();
}

}  // namespace
}  // namespace orvelle::testing
