#pragma once

#include <string>
#include <vector>

#include "Playback/PlaybackDecision.h"

namespace orvelle {

enum class MenuAction { none, about, togglePause, reload, toggleInteraction, turnWallpaperOn, settings, checkForUpdates, quit };

struct MenuEntry {
  enum class Kind { item, separator, status };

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
  bool canCheckForUpdates = false;
};

// The tray menu's entries from top to bottom.
std::vector<MenuEntry> menuEntries(const MenuState& state);

// The shortcut shown beside an action's menu item ("Ctrl+P"); empty for none.
// The same keys work in the application's own windows.
std::string shortcutFor(MenuAction action);

// The freedesktop icon name standing in for a status symbol.
std::string freedesktopIconName(const std::string& symbol);

}  // namespace orvelle
