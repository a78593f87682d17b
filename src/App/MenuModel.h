#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Playback/PlaybackDecision.h"

namespace orvelle {

enum class MenuAction { none, about, togglePause, reload, nextWallpaper, toggleInteraction, turnWallpaperOn, settings, checkForUpdates, quit };

struct MenuEntry {
  // A note is an insensitive line that says why the item above it cannot be
  // chosen (tray menus read over D-Bus show no tooltips).
  enum class Kind { item, separator, status, note };

  Kind kind = Kind::item;
  std::string title;
  bool enabled = true;
  // As shown beside the title ("Ctrl+P"); empty for none.
  std::string shortcut;
  MenuAction action = MenuAction::none;
  // The status line's symbol, by its original name ("play.fill").
  std::string symbol;

  bool operator==(const MenuEntry&) const = default;
};

// Everything the tray menu shows is read from here.
struct MenuState {
  bool wallpaperEnabled = true;
  bool userPaused = false;
  PlaybackDecision playbackDecision = PlaybackDecision::playing();
  long long displayCount = 0;
  bool isInteracting = false;
  // A playlist is in use: the menu offers its next wallpaper.
  bool playlistInUse = false;
  bool canCheckForUpdates = false;
  // Why updates cannot work here, in the person's words; none while they can
  // or before it is known.
  std::optional<std::string> updatesUnavailableReason;
};

// The tray menu's entries from top to bottom.
std::vector<MenuEntry> menuEntries(const MenuState& state);

// `text` as the lines of a note: each sentence starts a line, and lines break
// between words to stay within `maxCharacters` (a longer word stands alone).
std::vector<std::string> noteLines(const std::string& text, std::size_t maxCharacters);

// The shortcut shown beside an action's menu item ("Ctrl+P"); empty for none.
// The same keys work in the application's own windows.
std::string shortcutFor(MenuAction action);

// The freedesktop icon name standing in for a status symbol.
std::string freedesktopIconName(const std::string& symbol);

}  // namespace orvelle
