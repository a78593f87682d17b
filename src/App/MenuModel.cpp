/*
 * Builds the tray menu as a flat list of MenuEntry values, top to bottom: about, a status line, a
 * middle block chosen by whether the wallpaper is enabled, settings and updates with optional note
 * lines, then quit. Titles pass through the _() translation lookup, every item takes its shortcut
 * from shortcutFor, and the status symbol is a name that freedesktopIconName maps to a desktop
 * icon.
 */
#include "App/MenuModel.h"

#include <algorithm>

#include "Foundation/Translation.h"
#include "Foundation/Utf8.h"

namespace orvelle {

namespace {

// Taking the shortcut from the action keeps the shown key and the action matched.
MenuEntry item(std::string title, MenuAction action, bool enabled = true) {
  MenuEntry entry;
  entry.title = std::move(title);
  entry.action = action;
  entry.shortcut = shortcutFor(action);
  entry.enabled = enabled;
  return entry;
}

// Separators are disabled so they can never be chosen.
MenuEntry separator() {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::separator;
  entry.enabled = false;
  return entry;
}

// Wide enough for a sentence in two lines, narrow enough that the note does not
// widen the menu much beyond its longest item.
constexpr std::size_t noteWidth = 48;

// Counts characters, not bytes, so accented text wraps at the same width as plain ASCII; each
// decodeNext call moves position past one character.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t position = 0; position < text.size(); ++count) (void)utf8::decodeNext(text, position);
  return count;
}

}  // namespace

std::vector<std::string> noteLines(const std::string& text, std::size_t maxCharacters) {
  std::vector<std::string> lines;
  std::string line;
  bool sentenceEnded = false;
  std::size_t position = 0;
  while (position < text.size()) {
    // Runs of spaces are skipped; only the space character separates words, so tabs and newlines
    // stay inside words.
    const std::size_t start = text.find_first_not_of(' ', position);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    position = end;
    // Example with a width of 10: line "Updates" (7) plus word "need" (4) gives 7 + 1 + 4 = 12 >
    // 10, so "Updates" is pushed and "need" starts a new line. A word longer than the width still
    // goes onto an empty line whole.
    if (!line.empty() && (sentenceEnded || characterCount(line) + 1 + characterCount(word) > maxCharacters)) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // word has at least one character here, because start points at a non-space.
    sentenceEnded = word.back() == '.' || word.back() == '!' || word.back() == '?';
  }
  // Empty or all-space text gives no lines at all.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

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
    // The labels name what the toggle would do from the current state.
    entries.push_back(item(state.userPaused ? _("Resume Wallpaper") : _("Pause Wallpaper"), MenuAction::togglePause));
    entries.push_back(item(_("Reload Wallpaper"), MenuAction::reload));
    if (state.playlistInUse) entries.push_back(item(_("Next Wallpaper"), MenuAction::nextWallpaper));
    entries.push_back(item(state.isInteracting ? _("Stop Interacting") : _("Interact with Wallpaper"), MenuAction::toggleInteraction));
  } else {
    entries.push_back(item(_("Turn Wallpaper On"), MenuAction::turnWallpaperOn));
  }

  entries.push_back(separator());
  entries.push_back(item(_("Settings\u2026"), MenuAction::settings));
  // The item is listed even when no check can start, just disabled; note lines follow only in that
  // case and only while a reason is known.
  entries.push_back(item(_("Check for Updates\u2026"), MenuAction::checkForUpdates, state.canCheckForUpdates));
  if (!state.canCheckForUpdates && state.updatesUnavailableReason) {
    for (std::string& line : noteLines(*state.updatesUnavailableReason, noteWidth)) {
      MenuEntry note;
      note.kind = MenuEntry::Kind::note;
      note.title = std::move(line);
      note.enabled = false;
      entries.push_back(std::move(note));
    }
  }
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
    case MenuAction::nextWallpaper:
      break;
  }
  return {};
}

// Any other symbol, an empty one included, maps to "image-missing".
std::string freedesktopIconName(const std::string& symbol) {
  if (symbol == "play.fill") return "media-playback-start";
  if (symbol == "pause.fill") return "media-playback-pause";
  if (symbol == "power") return "system-shutdown";
  return "image-missing";
}

}  // namespace orvelle
