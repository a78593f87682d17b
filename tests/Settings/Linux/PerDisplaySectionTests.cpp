// The Wallpaper pane's "Per Display" section follows the monitors of a real
// session while the settings window is open: the real program on a private
// sway whose outputs are plugged and unplugged, read through the
// accessibility tree.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "fixtures/AccessibilityTree.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

const char* const swayConfiguration =
    "xwayland disable\n"
    "swaybg_command -\n"
    "output WL-1 mode 800x600 position 0 0\n";

class PerDisplaySectionTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(HeadlessSway::missingTools(), "") << "scripts/setup installs them";
    compositor = std::make_unique<HeadlessSway>(swayConfiguration, 1);
    ASSERT_TRUE(compositor->isRunning()) << compositor->failure();
    buses = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(buses->isRunning());
    accessibility = std::make_unique<AccessibilityBus>();
    ASSERT_TRUE(accessibility->isRunning()) << accessibility->failure();
    harness.storePreferences(R"({"wallpaperAddress":""})");
  }

  std::unique_ptr<ChildProcess> launch() const {
    auto variables = compositor->clientEnvironment();
    variables["WAYLAND_DISPLAY"] = compositor->socketPath().substr(compositor->socketPath().rfind('/') + 1);
    const auto own = harness.privateEnvironment();
    for (const auto& [name, value] : own) variables[name] = value;
    for (const auto& [name, value] : accessibility->clientEnvironment()) variables[name] = value;
    variables["GDK_BACKEND"] = "";
    variables["XDG_CURRENT_DESKTOP"] = "sway";
    variables["XDG_SESSION_ID"] = "";
    return OrvelleProcessHarness::launch(variables, "orvelle-wayland");
  }

  // The monitor models the compositor announces, which GDK passes on.
  std::multiset<std::string> outputModels() const { return outputField("model"); }
  // The connectors, as the compositor (and its command line) names them.
  std::multiset<std::string> outputNames() const { return outputField("name"); }
  std::multiset<std::string> outputField(const char* field) const {
    std::multiset<std::string> values;
    auto reply = compositor->message({"-t", "get_outputs"});
    if (!reply) return values;
    auto outputs = nlohmann::json::parse(*reply, nullptr, false);
    if (!outputs.is_array()) return values;
    for (const auto& output : outputs) values.insert(output.value(field, std::string()));
    return values;
  }

  // Each connector names exactly one field, and no two fields read alike.
  static bool eachFieldNamesItsConnector(const std::multiset<std::string>& fields, const std::multiset<std::string>& connectors) {
    if (fields.size() != connectors.size() || std::set<std::string>(fields.begin(), fields.end()).size() != fields.size()) return false;
    for (const std::string& connector : connectors) {
      const auto named = std::count_if(fields.begin(), fields.end(), [&](const std::string& field) {
        return field == connector || field.rfind(connector + " \u00b7 ", 0) == 0;
      });
      if (named != 1) return false;
    }
    return true;
  }

  // The address fields of the "Per Display" section, by the names they announce.
  static std::multiset<std::string> displayFields(const AccessibleElement& section) {
    std::multiset<std::string> names;
    atspi_accessible_clear_cache(section.get());
    collectFields(section.get(), names);
    return names;
  }
  static void collectFields(AtspiAccessible* parent, std::multiset<std::string>& names) {
    const gint count = atspi_accessible_get_child_count(parent, nullptr);
    for (gint index = 0; index < count; ++index) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, index, nullptr);
      if (!child) continue;
      AccessibleElement element(child);
      if (!element.isShowing()) continue;
      if (element.role() == ATSPI_ROLE_TEXT) names.insert(element.name());
      collectFields(element.get(), names);
    }
  }

  std::unique_ptr<HeadlessSway> compositor;
  std::unique_ptr<DBusTestBus> buses;
  std::unique_ptr<AccessibilityBus> accessibility;
  OrvelleProcessHarness harness;
};

TEST_F(PerDisplaySectionTests, APluggedMonitorAddsTheSectionWithAFieldPerDisplayAndUnpluggingRemovesIt) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto second = launch();
  ASSERT_TRUE(second->waitForExit(deadline).has_value());
  std::optional<AccessibleElement> window;
  ASSERT_TRUE(spinUntil([&] { return (window = findWindow(*accessibility, "Orvelle Settings")).has_value(); }, deadline))
      << orvelle->standardError();
  EXPECT_FALSE(window->showsElement(ATSPI_ROLE_PANEL, "Per Display"));

  // A second monitor while the pane is open: one field per display, named
  // after its connector, and told apart though both are the same model.
  ASSERT_TRUE(compositor->message({"create_output"}));
  ASSERT_TRUE(spinUntil([&] { return outputModels().size() == 2; }, deadline)) << compositor->log();
  std::optional<AccessibleElement> section;
  ASSERT_TRUE(spinUntil([&] { return (section = window->find(ATSPI_ROLE_PANEL, "Per Display")).has_value(); }, deadline))
      << orvelle->standardError();
  const auto models = outputModels();
  EXPECT_EQ(std::set<std::string>(models.begin(), models.end()).size(), 1u) << "the outputs should be alike";
  const auto connectors = outputNames();
  EXPECT_TRUE(spinUntil([&] { return eachFieldNamesItsConnector(displayFields(*section), connectors); }, deadline)) << [&] {
    std::string text;
    for (const auto& field : displayFields(*section)) text += "\"" + field + "\" ";
    return text;
  }();

  // Back to one monitor: the section goes, the shared field stays.
  ASSERT_TRUE(compositor->unplug("WL-2"));
  EXPECT_TRUE(spinUntil([&] { return !window->showsElement(ATSPI_ROLE_PANEL, "Per Display"); }, deadline))
      << orvelle->standardError();
  EXPECT_TRUE(window->showsElement(ATSPI_ROLE_TEXT, "Web address"));

  ASSERT_NO_FATAL_FAILURE(terminateCleanly(
      *orvelle, {"(orvelle:", {"gtk_widget_get_scale_factor: assertion 'GTK_IS_WIDGET (widget)' failed"}}));
}

}  // namespace
}  // namespace orvelle::testing
