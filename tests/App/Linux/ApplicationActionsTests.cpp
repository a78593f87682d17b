// The menu's commands as actions of a real GtkApplication: each named action
// runs its command, its keys are the ones the tray menu shows, and the
// wallpaper's own commands are offered only while the menu offers them.

#include "App/Linux/ApplicationActions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/VirtualDisplay.h"

namespace orvelle {
namespace {

using testing::VirtualDisplay;

VirtualDisplay* server = nullptr;

class ApplicationActionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new VirtualDisplay(800, 600);
    ASSERT_TRUE(server->isRunning());
    setenv("DISPLAY", server->name().c_str(), 1);
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  std::vector<std::string> accelerators(const char* action) const {
    std::vector<std::string> result;
    gchar** list = gtk_application_get_accels_for_action(application.get(), action);
    for (gchar** entry = list; entry && *entry; ++entry) result.emplace_back(*entry);
    g_strfreev(list);
    return result;
  }

  GObjectPtr<GtkApplication> application =
      GObjectPtr<GtkApplication>::adopt(gtk_application_new("tech.brackwell.OrvelleActionsTest", G_APPLICATION_NON_UNIQUE));
  std::vector<MenuAction> performed;
  std::vector<ControlVerb> controlled;
};

// An accelerator as GTK reads it ("<Primary>p" and "<Control>p" are the same keys here).
std::pair<guint, GdkModifierType> key(const std::string& accelerator) {
  guint keyval = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
  return {keyval, modifiers};
}

struct ActionCase {
  const char* name;
  MenuAction command;
  const char* accelerator;
};

TEST_F(ApplicationActionsTest, EachActionRunsItsMenuCommandWithTheKeyTheMenuShows) {
  auto actions = std::make_unique<ApplicationActions>(
      application.get(), [this](MenuAction action) { performed.push_back(action); },
      [this](ControlVerb verb) { controlled.push_back(verb); });
  const ActionCase cases[] = {
      {"toggle-pause", MenuAction::togglePause, "<Control>p"}, {"reload", MenuAction::reload, "<Control>r"},
      {"interact", MenuAction::toggleInteraction, "<Control>i"}, {"settings", MenuAction::settings, "<Control>comma"},
      {"quit", MenuAction::quit, "<Control>q"},
  };
  for (const auto& testCase : cases) {
    performed.clear();
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(application.get()), testCase.name);
    ASSERT_TRUE(action) << testCase.name;
    g_action_activate(action, nullptr);
    EXPECT_EQ(performed, std::vector<MenuAction>{testCase.command}) << testCase.name;
    const auto bound = accelerators((std::string("app.") + testCase.name).c_str());
    ASSERT_EQ(bound.size(), 1u) << testCase.name;
    EXPECT_EQ(key(bound[0]), key(testCase.accelerator)) << testCase.name << ": " << bound[0];
    // The key is the one printed beside the tray menu's item.
    EXPECT_EQ(ApplicationActions::acceleratorFor(shortcutFor(testCase.command)), testCase.accelerator) << testCase.name;
  }

  // The wallpaper turned off: the menu offers neither pause, reload nor
  // interaction, and neither do the keys.
  MenuState off;
  off.wallpaperEnabled = false;
  actions->update(off);
  for (const char* name : {"toggle-pause", "reload", "interact"}) {
    EXPECT_FALSE(g_action_get_enabled(g_action_map_lookup_action(G_ACTION_MAP(application.get()), name))) << name;
  }
  for (const char* name : {"settings", "quit"}) {
    EXPECT_TRUE(g_action_get_enabled(g_action_map_lookup_action(G_ACTION_MAP(application.get()), name))) << name;
  }
  // Disabled, an action does nothing when the key is pressed.
  performed.clear();
  g_action_activate(g_action_map_lookup_action(G_ACTION_MAP(application.get()), "toggle-pause"), nullptr);
  EXPECT_TRUE(performed.empty());
  actions->update(MenuState{});
  EXPECT_TRUE(g_action_get_enabled(g_action_map_lookup_action(G_ACTION_MAP(application.get()), "toggle-pause")));

  // The command line's verbs by name, for `gapplication action`; no key of
  // their own (toggle shares the menu's Ctrl+P through toggle-pause).
  const std::pair<const char*, ControlVerb> verbs[] = {
      {"pause", ControlVerb::pause}, {"resume", ControlVerb::resume}, {"on", ControlVerb::on}, {"off", ControlVerb::off}};
  for (const auto& [name, verb] : verbs) {
    controlled.clear();
    performed.clear();
    g_action_activate(g_action_map_lookup_action(G_ACTION_MAP(application.get()), name), nullptr);
    EXPECT_EQ(controlled, std::vector<ControlVerb>{verb}) << name;
    EXPECT_TRUE(performed.empty()) << name;
    EXPECT_TRUE(accelerators((std::string("app.") + name).c_str()).empty()) << name;
  }
  performed.clear();
  g_action_activate(g_action_map_lookup_action(G_ACTION_MAP(application.get()), "toggle"), nullptr);
  EXPECT_EQ(performed, std::vector<MenuAction>{MenuAction::togglePause});
  EXPECT_TRUE(accelerators("app.toggle").empty());
  // Pause and resume go with the menu's items; on and off stay.
  actions->update(off);
  for (const char* name : {"pause", "resume", "toggle"}) {
    EXPECT_FALSE(g_action_get_enabled(g_action_map_lookup_action(G_ACTION_MAP(application.get()), name))) << name;
  }
  for (const char* name : {"on", "off"}) {
    EXPECT_TRUE(g_action_get_enabled(g_action_map_lookup_action(G_ACTION_MAP(application.get()), name))) << name;
  }

  // Gone with their owner, keys included.
  actions.reset();
  EXPECT_FALSE(g_action_map_lookup_action(G_ACTION_MAP(application.get()), "quit"));
  EXPECT_TRUE(accelerators("app.quit").empty());
}

TEST(ApplicationActionsAcceleratorTest, ReadsTheMenusShortcutText) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+P", "<Control>p"}, {"Ctrl+,", "<Control>comma"}, {"Ctrl+Shift+Q", "<Control><Shift>q"},
      {"", ""},                 {"P", ""},                    {"Ctrl+", ""},
      {"Hyper+P", ""},          {"Ctrl+F10", ""},
  };
  for (const auto& [shortcut, accelerator] : cases) EXPECT_EQ(ApplicationActions::acceleratorFor(shortcut), accelerator) << shortcut;
}

}  // namespace
}  // namespace orvelle
