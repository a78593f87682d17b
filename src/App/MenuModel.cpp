#include "App/MenuModel.h"

#include "Foundation/Translation.h"

namespace orvelle {

namespace {

MenuEntry item(std::string title, MenuAction action, bool enabled = true) {
  MenuEntry entry;
  entry.title = std::move(title);
  entry.action = action;
  entry.shortcut = shortcutFor(action);
  entry.enabled = enabled;
  return entry;
}

MenuEntry separator() {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::separator;
  entry.enabled = false;
  return entry;
}

}  // namespace

std::vector<MenuEntry> menuEntries(const MenuState& state) {
  std::vector<MenuEntry> entries;
  entries.push_back(item(_("About Orvelle"), MenuAction::about));
  entries.push_back(separator());

  MenuEntry status;
  status.kind = MenuEntry::Kind::status;
  status.title = statusText(state.playbackDecision, state.displayCount);
  status.symbol = statusSymbol(state.playbackDecision);
  status.enabled = false;
  entries.push_back(status);

  // The middle block follows the preference, not the decision.
  if (state.wallpaperEnabled) {
    entries.push_back(item(state.userPaused ? _("Resume Wallpaper") : _("Pause Wallpaper"), MenuAction::togglePause));
    entries.push_back(item(_("Reload Wallpaper"), MenuAction::reload));
    entries.push_back(item(state.isInteracting ? _("Stop Interacting") : _("Interact with Wallpaper"), MenuAction::toggleInteraction));
  } else {
    entries.push_back(item(_("Turn Wallpaper On"), MenuAction::turnWallpaperOn));
  }

  entries.push_back(separator());
  entries.push_back(item(_("Settings\u2026"), MenuAction::settings));
  entries.push_back(item(_("Check for Updates\u2026"), MenuAction::checkForUpdates, state.canCheckForUpdates));
  entries.push_back(separator());
  entries.push_back(item(_("Quit Orvelle"), MenuAction::quit));
  return entries;
}

std::string shortcutFor(MenuAction action) {
  switch (action) {
    case MenuAction::togglePause:
      return "Ctrl+P";
    case MenuAction::reload:
      return "Ctrl+R";
    case MenuAction::toggleInteraction:
      return "Ctrl+I";
    case MenuAction::settings:
      return "Ctrl+,";
    case MenuAction::quit:
      return "Ctrl+Q";
    case MenuAction::none:
    case MenuAction::about:
    case MenuAction::turnWallpaperOn:
    case MenuAction::checkForUpdates:
      break;
  }
  return {};
}

std::string freedesktopIconName(const std::string& symbol) {
  if (symbol == "play.fill") return "media-playback-start";
  if (symbol == "pause.fill") return "media-playback-pause";
  if (symbol == "power") return "system-shutdown";
  return "image-missing";
}

}  // namespace orvelle
