/*
 * Tests MenuController by building it over a real WallpaperSessionCoordinator whose dependencies
 * are fakes that all write to one CallJournal, plus fake menu commands and an optional fake update
 * service. Each test performs menu actions or changes one of the controller's sources
 * (preferences, session, update service). It then checks the journal, the controller's state(), or
 * how often a subscribed observer ran. Members are constructed in declaration order, so the
 * journal and fakes exist before the session and commands that take them. commandsAndChecks
 * narrows the journal to the calls the menu itself is meant to cause.
 */
#include "App/MenuController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/CallJournal.h"
#include "fakes/FakeApplicationInteraction.h"
#include "fakes/FakeDisplayCoordinator.h"
#include "fakes/FakeMenuCommands.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeSoftwareUpdateService.h"
#include "fakes/FakeSystemConditions.h"
#include "fakes/FakeSystemWallpaperSynchronizer.h"
#include "fakes/ManualScheduler.h"

namespace orvelle {
namespace {

using testing::CallJournal;
using Strings = std::vector<std::string>;

// A real session coordinator over fakes, so the menu is checked against what
// the session really does with its requests.
class MenuControllerTests : public ::testing::Test {
 protected:
  // The journal without the display and interaction calls the session makes on its own.
  [[nodiscard]] Strings commandsAndChecks() const {
    Strings result;
    for (const auto& entry : journal.entries()) {
      // rfind with position 0 is a starts-with test, so "commands.quit" passes and a call like
      // "display.setInteractive(true)" is dropped. display.reloadAll is kept because a reload
      // reaches the display through the session.
      if (entry.rfind("commands.", 0) == 0 || entry == "display.reloadAll") result.push_back(entry);
    }
    return result;
  }

  CallJournal journal;
  testing::ManualScheduler scheduler;
  testing::FakePreferencesProvider preferences;
  testing::FakeSystemConditions conditions{&journal};
  testing::FakeDisplayCoordinator display{&journal};
  testing::FakeSystemWallpaperSynchronizer synchronizer{&journal};
  testing::FakeApplicationInteraction interaction{&journal};
  // Declared after every fake it is given, so each of them is already constructed when the session
  // takes it.
  WallpaperSessionCoordinator session{preferences, conditions, display, synchronizer, scheduler, interaction};
  testing::FakeMenuCommands commands{journal};
  testing::FakeSoftwareUpdateService updates;
};

TEST_F(MenuControllerTests, ActionsReachTheSessionTheCommandsAndTheUpdateService) {
  struct Case {
    const char* name;
    MenuAction action;
    Strings calls;
  };
  // The "none" case expects an empty list: MenuAction::none must cause no command and no reload.
  const Case cases[] = {
      {"about", MenuAction::about, {"commands.showAboutPanel"}},
      {"settings", MenuAction::settings, {"commands.showSettings"}},
      {"quit", MenuAction::quit, {"commands.quit"}},
      {"reload", MenuAction::reload, {"display.reloadAll"}},
      {"none", MenuAction::none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so calls from the previous case are not counted again; each case also gets
    // a fresh controller.
    journal.clear();
    MenuController menu(preferences, session, commands, &updates);
    menu.perform(c.action);
    EXPECT_EQ(commandsAndChecks(), c.calls);
  }
}

TEST_F(MenuControllerTests, PauseWallpaperOnAndInteractionChangeWhatTheMenuThenShows) {
  WallpaperPreferences initial;
  initial.wallpaperEnabled = false;
  preferences.setPreferences(initial);
  MenuController menu(preferences, session, commands);

  // Toggling twice shows the action flips userPaused rather than only setting it.
  menu.perform(MenuAction::togglePause);
  EXPECT_TRUE(menu.state().userPaused);
  menu.perform(MenuAction::togglePause);
  EXPECT_FALSE(menu.state().userPaused);

  menu.perform(MenuAction::turnWallpaperOn);
  EXPECT_TRUE(menu.state().wallpaperEnabled);

  menu.perform(MenuAction::toggleInteraction);
  EXPECT_TRUE(menu.state().isInteracting);
  // Checked in the journal too, so interaction has to reach the display through the session, not
  // only change the menu's state.
  EXPECT_TRUE(journal.contains("display.setInteractive(true)"));
  menu.perform(MenuAction::toggleInteraction);
  EXPECT_FALSE(menu.state().isInteracting);
}

TEST_F(MenuControllerTests, CheckForUpdatesReachesTheServiceAndWithoutOneNothing) {
  MenuController withService(preferences, session, commands, &updates);
  withService.perform(MenuAction::checkForUpdates);
  EXPECT_EQ(updates.checks, 1);

  // Built without the update service: state reports that no check is possible, the action is
  // dropped, checks stays at 1, and no command or reload is journalled.
  MenuController without(preferences, session, commands);
  EXPECT_FALSE(without.state().canCheckForUpdates);
  without.perform(MenuAction::checkForUpdates);
  EXPECT_EQ(updates.checks, 1);
  EXPECT_TRUE(commandsAndChecks().empty());
}

TEST_F(MenuControllerTests, ObserversAreToldOfPreferencesSessionAndUpdateChanges) {
  MenuController menu(preferences, session, commands, &updates);
  int told = 0;
  auto subscription = menu.subscribe([&] { ++told; });

  // Each source change below notifies the observer exactly once, so told counts up 1, 2, 3, 4.
  preferences.change([](WallpaperPreferences& p) { p.menuBarIconVisible = false; });
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(menu.iconVisible());

  session.setInteracting(true);
  EXPECT_EQ(told, 2);

  updates.canCheck = true;
  EXPECT_EQ(told, 3);
  EXPECT_TRUE(menu.state().canCheckForUpdates);

  updates.unavailable = std::string("Updates need PackageKit.");
  EXPECT_EQ(told, 4);
  EXPECT_EQ(menu.state().updatesUnavailableReason, "Updates need PackageKit.");

  // Dropping the subscription stops notifications: the two later changes leave told at 4.
  subscription.reset();
  updates.canCheck = false;
  updates.unavailable = std::nullopt;
  EXPECT_EQ(told, 4);
}

TEST_F(MenuControllerTests, TheStateIsReadFromThePreferencesAndTheSession) {
  WallpaperPreferences initial;
  initial.userPaused = true;
  preferences.setPreferences(initial);
  // Set before start() so the session reads three displays, which the state then reports.
  display.displayCountValue = 3;
  session.start();
  MenuController menu(preferences, session, commands);
  const MenuState state = menu.state();
  EXPECT_TRUE(state.wallpaperEnabled);
  EXPECT_TRUE(state.userPaused);
  EXPECT_EQ(state.displayCount, 3);
  EXPECT_EQ(state.playbackDecision, session.playbackDecision());
  EXPECT_FALSE(state.isInteracting);
}

TEST_F(MenuControllerTests, NextWallpaperFollowsTheStoredListsAndRunsTheGivenAction) {
  MenuController menu(preferences, session, commands);
  EXPECT_FALSE(menu.state().playlistInUse);
  int moved = 0;
  // With no stored list, nextWallpaper is a no-op; moved stays 0.
  menu.perform(MenuAction::nextWallpaper);  // nothing set: nothing happens
  preferences.change([](WallpaperPreferences& p) { p.perDisplayWallpaperPlaylists = {{"A", {"https://a.example", "https://b.example"}}}; });
  EXPECT_TRUE(menu.state().playlistInUse) << "without the displays' view, any stored list counts";
  bool shown = false;
  int changes = 0;
  const auto observation = menu.subscribe([&] { ++changes; });
  // After this, playlistInUse follows the given predicate (is the list's display shown) instead of
  // merely checking whether any list is stored, and nextWallpaper runs the given action.
  menu.setPlaylists([&] { return shown; }, [&] { ++moved; });
  EXPECT_FALSE(menu.state().playlistInUse) << "the list's display is not connected";
  shown = true;
  // The predicate's answer changing is not observed by itself; playlistsChanged makes the
  // controller read it again.
  menu.playlistsChanged();
  EXPECT_TRUE(menu.state().playlistInUse);
  // Two notifications: one from setPlaylists and one from playlistsChanged.
  EXPECT_EQ(changes, 2);
  menu.perform(MenuAction::nextWallpaper);
  EXPECT_EQ(moved, 1);
}

}  // namespace
}  // namespace orvelle
