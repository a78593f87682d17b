#include "App/MenuModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvelle {
namespace {

std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> result;
  for (const auto& entry : entries) result.push_back(entry.kind == MenuEntry::Kind::separator ? "---" : entry.title);
  return result;
}

const MenuEntry& entryWithAction(const std::vector<MenuEntry>& entries, MenuAction action) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.action == action; });
  EXPECT_NE(it, entries.end());
  return *it;
}

TEST(MenuModelTests, EnabledWallpaperShowsEveryEntryInOrder) {
  MenuState state;
  state.displayCount = 2;
  const auto entries = menuEntries(state);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"About Orvelle", "---", "Playing on 2 displays", "Pause Wallpaper",
                                                       "Reload Wallpaper", "Interact with Wallpaper", "---", "Settings\u2026",
                                                       "Check for Updates\u2026", "---", "Quit Orvelle"}));
  EXPECT_EQ(entries[2].kind, MenuEntry::Kind::status);
  EXPECT_EQ(entries[2].symbol, "play.fill");
  EXPECT_FALSE(entries[2].enabled);
  EXPECT_EQ(entryWithAction(entries, MenuAction::togglePause).shortcut, "Ctrl+P");
  EXPECT_EQ(entryWithAction(entries, MenuAction::reload).shortcut, "Ctrl+R");
  EXPECT_EQ(entryWithAction(entries, MenuAction::toggleInteraction).shortcut, "Ctrl+I");
  EXPECT_EQ(entryWithAction(entries, MenuAction::settings).shortcut, "Ctrl+,");
  EXPECT_EQ(entryWithAction(entries, MenuAction::quit).shortcut, "Ctrl+Q");
  EXPECT_EQ(entryWithAction(entries, MenuAction::about).shortcut, "");
}

TEST(MenuModelTests, DisabledWallpaperOffersOnlyTurningItOn) {
  MenuState state;
  state.wallpaperEnabled = false;
  state.userPaused = true;
  state.playbackDecision = PlaybackDecision::disabled();
  const auto entries = menuEntries(state);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"About Orvelle", "---", "Wallpaper is off", "Turn Wallpaper On", "---",
                                                       "Settings\u2026", "Check for Updates\u2026", "---", "Quit Orvelle"}));
  EXPECT_EQ(entries[2].symbol, "power");
  EXPECT_EQ(entryWithAction(entries, MenuAction::turnWallpaperOn).shortcut, "");
}

struct StatusCase {
  bool userPaused;
  PlaybackDecision decision;
  bool isInteracting;
  const char* pauseTitle;
  const char* statusTitle;
  const char* interactTitle;
};

TEST(MenuModelTests, TitlesFollowPauseInteractionAndDecision) {
  const StatusCase cases[] = {
      {true, PlaybackDecision::paused(PlaybackPauseReason::userPaused), false, "Resume Wallpaper", "Paused", "Interact with Wallpaper"},
      // A system pause still offers pause, reload and interact.
      {false, PlaybackDecision::paused(PlaybackPauseReason::screenLocked), false, "Pause Wallpaper", "Paused \u2014 screen locked",
       "Interact with Wallpaper"},
      {false, PlaybackDecision::playing(), true, "Pause Wallpaper", "Playing on 1 display", "Stop Interacting"},
  };
  for (const auto& c : cases) {
    MenuState state;
    state.userPaused = c.userPaused;
    state.playbackDecision = c.decision;
    state.isInteracting = c.isInteracting;
    state.displayCount = 1;
    const auto entries = menuEntries(state);
    EXPECT_EQ(entryWithAction(entries, MenuAction::togglePause).title, c.pauseTitle);
    EXPECT_EQ(entries[2].title, c.statusTitle);
    EXPECT_EQ(entryWithAction(entries, MenuAction::toggleInteraction).title, c.interactTitle);
  }
}

TEST(MenuModelTests, UpdateCheckIsEnabledOnlyWhenTheServiceAllowsIt) {
  MenuState state;
  EXPECT_FALSE(entryWithAction(menuEntries(state), MenuAction::checkForUpdates).enabled);
  state.canCheckForUpdates = true;
  EXPECT_TRUE(entryWithAction(menuEntries(state), MenuAction::checkForUpdates).enabled);
}

TEST(MenuModelTests, EveryStatusSymbolHasAFreedesktopIcon) {
  for (const char* symbol : {"play.fill", "pause.fill", "power"}) EXPECT_NE(freedesktopIconName(symbol), "image-missing") << symbol;
}

}  // namespace
}  // namespace orvelle
