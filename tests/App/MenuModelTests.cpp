/*
 * Tests menuEntries, which turns a MenuState into the ordered rows of the menu, together with
 * noteLines, which wraps text into note rows, and freedesktopIconName. Helpers reduce entries to
 * comparable strings. titles shows each separator as "---", entryWithAction finds the row for an
 * action, and updateRows takes the update item and the rows after it up to the next separator. The
 * cases cover enabled and disabled wallpaper, the pause, status and interaction titles, and the
 * Next Wallpaper row that appears only with a list. They also cover update availability with its
 * reason wrapped into insensitive notes, and the wrapping rules themselves.
 */
#include "App/MenuModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "Services/PackageSoftwareUpdateService.h"

namespace orvelle {
namespace {

std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> result;
  // Separators become "---" so an order comparison also shows where the groups break.
  for (const auto& entry : entries) result.push_back(entry.kind == MenuEntry::Kind::separator ? "---" : entry.title);
  return result;
}

const MenuEntry& entryWithAction(const std::vector<MenuEntry>& entries, MenuAction action) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.action == action; });
  // Records a test failure when no row carries the action.
  EXPECT_NE(it, entries.end());
  return *it;
}

TEST(MenuModelTests, EnabledWallpaperShowsEveryEntryInOrder) {
  MenuState state;
  state.displayCount = 2;
  const auto entries = menuEntries(state);
  // A default state with displayCount 2 gives eleven rows; the status row uses the plural
  // "displays".
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"About Orvelle", "---", "Playing on 2 displays", "Pause Wallpaper",
                                                       "Reload Wallpaper", "Interact with Wallpaper", "---", "Settings\u2026",
                                                       "Check for Updates\u2026", "---", "Quit Orvelle"}));
  // The status row is an insensitive line with a symbol, not something to choose.
  EXPECT_EQ(entries[2].kind, MenuEntry::Kind::status);
  EXPECT_EQ(entries[2].symbol, "play.fill");
  EXPECT_FALSE(entries[2].enabled);
  EXPECT_EQ(entryWithAction(entries, MenuAction::togglePause).shortcut, "Ctrl+P");
  EXPECT_EQ(entryWithAction(entries, MenuAction::reload).shortcut, "Ctrl+R");
  EXPECT_EQ(entryWithAction(entries, MenuAction::toggleInteraction).shortcut, "Ctrl+I");
  EXPECT_EQ(entryWithAction(entries, MenuAction::settings).shortcut, "Ctrl+,");
  EXPECT_EQ(entryWithAction(entries, MenuAction::quit).shortcut, "Ctrl+Q");
  // About has no shortcut, which shows as an empty string.
  EXPECT_EQ(entryWithAction(entries, MenuAction::about).shortcut, "");
}

TEST(MenuModelTests, NextWallpaperIsOfferedOnlyWhileAListIsInUse) {
  MenuState state;
  for (const bool inUse : {false, true}) {
    state.playlistInUse = inUse;
    const auto entries = menuEntries(state);
    const auto next = std::find_if(entries.begin(), entries.end(), [](const MenuEntry& e) { return e.action == MenuAction::nextWallpaper; });
    EXPECT_EQ(next != entries.end(), inUse);
    if (next == entries.end()) continue;
    EXPECT_EQ(next->title, "Next Wallpaper");
    // Next Wallpaper must come directly after Reload Wallpaper, since the row before it is
    // checked.
    EXPECT_EQ((next - 1)->action, MenuAction::reload) << "beside Reload Wallpaper";
  }
  // Turning the wallpaper off hides the row even though playlistInUse is still true from the
  // loop's last pass.
  state.wallpaperEnabled = false;
  const auto off = menuEntries(state);
  EXPECT_TRUE(std::none_of(off.begin(), off.end(), [](const MenuEntry& e) { return e.action == MenuAction::nextWallpaper; }));
}

TEST(MenuModelTests, DisabledWallpaperOffersOnlyTurningItOn) {
  MenuState state;
  state.wallpaperEnabled = false;
  state.userPaused = true;
  state.playbackDecision = PlaybackDecision::disabled();
  const auto entries = menuEntries(state);
  // Nine rows: the status reads "Wallpaper is off" and the pause, reload and interact rows give
  // way to the single Turn Wallpaper On.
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

// A user pause turns the pause row into "Resume". A screen-locked pause keeps "Pause" and puts the
// reason in the status. Interacting turns the interact row into "Stop Interacting". One display
// gives the singular "display".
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
    // Index 2 is the status row because About and a separator come first in each of these states.
    EXPECT_EQ(entries[2].title, c.statusTitle);
    EXPECT_EQ(entryWithAction(entries, MenuAction::toggleInteraction).title, c.interactTitle);
  }
}

TEST(MenuModelTests, UpdateCheckIsEnabledOnlyWhenTheServiceAllowsIt) {
  MenuState state;
  // A default MenuState cannot check for updates.
  EXPECT_FALSE(entryWithAction(menuEntries(state), MenuAction::checkForUpdates).enabled);
  state.canCheckForUpdates = true;
  EXPECT_TRUE(entryWithAction(menuEntries(state), MenuAction::checkForUpdates).enabled);
}

// The rows from "Check for Updates…" to the next separator, as "title" or
// "(title)" when insensitive, notes marked "note:".
std::vector<std::string> updateRows(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> rows;
  auto it = std::find_if(entries.begin(), entries.end(), [](const MenuEntry& e) { return e.action == MenuAction::checkForUpdates; });
  // Stops at the next separator or the end; without an update item, find_if returns end and the
  // result is empty.
  for (; it != entries.end() && it->kind != MenuEntry::Kind::separator; ++it) {
    // The "note:" prefix tells a note apart from an item with the same text.
    const std::string title = (it->kind == MenuEntry::Kind::note ? "note:" : "") + it->title;
    rows.push_back(it->enabled ? title : "(" + title + ")");
  }
  return rows;
}

TEST(MenuModelTests, AnUnavailableUpdateCheckSaysWhyOnInsensitiveLinesBelowIt) {
  using Cause = UpdatesUnavailable::Cause;
  struct Case {
    const char* name;
    bool canCheck;
    std::optional<std::string> reason;
    std::vector<std::string> rows;
  };
  // The reasons come from PackageSoftwareUpdateService::unavailableReasonText, so a change to that
  // wording must be matched by the wrapped lines expected here.
  const Case cases[] = {
      {"not installed from the package", false, PackageSoftwareUpdateService::unavailableReasonText(Cause::notInstalledFromPackage),
       {"(Check for Updates\u2026)", "(note:This copy of Orvelle was not installed from its)",
        "(note:package, so it cannot update itself.)"}},
      {"no PackageKit", false, PackageSoftwareUpdateService::unavailableReasonText(Cause::noPackageManager),
       {"(Check for Updates\u2026)", "(note:Updates need PackageKit, which is not installed.)",
        "(note:Install the packagekit package to get updates.)"}},
      {"package manager unreachable", false,
       PackageSoftwareUpdateService::unavailableReasonText(Cause::packageManagerUnreachable),
       {"(Check for Updates\u2026)", "(note:The system\u2019s package manager cannot be reached,)",
        "(note:so Orvelle cannot look for updates.)"}},
      // Busy with a check, or not yet known: insensitive with nothing to say.
      {"no reason known", false, std::nullopt, {"(Check for Updates\u2026)"}},
      {"available", true, std::nullopt, {"Check for Updates\u2026"}},
      // A stale reason never stands under an item that can be chosen.
      {"available with a reason left over", true, "Updates need PackageKit.", {"Check for Updates\u2026"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuState state;
    state.canCheckForUpdates = c.canCheck;
    state.updatesUnavailableReason = c.reason;
    const auto entries = menuEntries(state);
    EXPECT_EQ(updateRows(entries), c.rows);
    // The rest of the menu is unchanged.
    EXPECT_EQ(entries.back().title, "Quit Orvelle");
    // A plain update item gives 11 rows and each note line adds one; for example, two note lines
    // make rows hold 3 and the menu 13.
    EXPECT_EQ(entries.size(), 11 + c.rows.size() - 1);
  }
}

TEST(MenuModelTests, NoteLinesBreakAtSentencesAndBetweenWords) {
  struct Case {
    const char* text;
    std::size_t width;
    std::vector<std::string> lines;
  };
  // Width counts characters. A sentence end starts a new line even when both sentences would fit.
  // A word longer than the width stands alone on its own line unbroken. Runs of spaces collapse,
  // the ends are trimmed, and empty text gives no lines.
  const Case cases[] = {
      {"One two three.", 48, {"One two three."}},
      {"One. Two.", 48, {"One.", "Two."}},
      {"aaa bbb ccc ddd", 7, {"aaa bbb", "ccc ddd"}},
      // Characters, not bytes: six curly quotes fit in six.
      {"\u2019\u2019\u2019 \u2019\u2019", 6, {"\u2019\u2019\u2019 \u2019\u2019"}},
      {"averyveryverylongword end", 5, {"averyveryverylongword", "end"}},
      {"  spaced   out  ", 48, {"spaced out"}},
      {"", 48, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(noteLines(c.text, c.width), c.lines);
  }
}

TEST(MenuModelTests, EveryStatusSymbolHasAFreedesktopIcon) {
  // Each status symbol used by the menu must map to a name other than "image-missing".
  for (const char* symbol : {"play.fill", "pause.fill", "power"}) EXPECT_NE(freedesktopIconName(symbol), "image-missing") << symbol;
}

}  // namespace
}  // namespace orvelle
