/*
 * Turns parsed control commands into actions and replies. While the program runs,
 * ControlCenter::perform sends each verb to the tray menu actions, the shown displays, the
 * playlists or a Wallpaper pane model. When it does not run, performWithoutRunningProgram handles
 * only the verbs that change stored preferences or print text. Address changes go through the
 * pane's drafts and applyDrafts, so they pass the same checks as addresses typed in the settings.
 * A display can be named by its title, its identifier or its connector; matchDisplay looks the
 * name up in the list that controlDisplays builds from the screens that have an identifier.
 */
#include "App/ControlCenter.h"

#include <algorithm>
#include <cctype>

#include "BuildConfiguration.h"
#include "Displays/DisplayTitles.h"
#include "Foundation/TextTrimming.h"
#include "Foundation/Translation.h"
#include "Settings/WallpaperPaneModel.h"

namespace orvelle {

namespace {

// Compares byte by byte with std::tolower; texts of different lengths never match. The cast to
// unsigned char keeps bytes from 0x80 up valid arguments for tolower.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Why the Wallpaper pane would not take `text`, or none when it would.
std::optional<std::string> refusalOfAddress(const std::string& text, bool perDisplay) {
  // An address for one display is checked by the per-display rule, the shared address by the
  // shared rule.
  const WallpaperPaneModel::AddressCheck check =
      perDisplay ? WallpaperPaneModel::checkDisplayAddress(text) : WallpaperPaneModel::checkSharedAddress(text);
  switch (check) {
    case WallpaperPaneModel::AddressCheck::accepted:
      return std::nullopt;
    case WallpaperPaneModel::AddressCheck::tooLong:
      return withValues(_("refused: the address is longer than %s bytes"), {std::to_string(WallpaperPaneModel::longestAddress)});
    // This case leaves the switch, so it reaches the general refusal below, which quotes the text
    // as typed.
    case WallpaperPaneModel::AddressCheck::notAnAddress:
      break;
  }
  return withValues(_("refused: '%s' is not an http, https or file address"), {text});
}

ControlResult wallpaperIsOff() {
  // TRANSLATORS: "orvelle on" is a command and stays as it is.
  return ControlResult::refused(_("refused: the wallpaper is off (orvelle on turns it on)"));
}

// set and unset through the Wallpaper pane's drafts, as if typed there and applied.
ControlResult changeAddress(const ControlCommand& command, PreferencesProviding& preferences, ScreenProviding& screens,
                            const std::vector<ControlDisplayStatus>& displays) {
  // This stays empty when the command names no display; set then changes the shared address, and
  // unset clears the address of every display.
  std::optional<std::string> identifier;
  if (command.display) {
    DisplayMatch match = matchDisplay(displays, *command.display);
    // An unknown name is refused with matchDisplay's message, which lists the known displays.
    if (!match.identifier) return ControlResult::refused(match.refusal);
    identifier = match.identifier;
  }
  const bool setting = command.verb == ControlVerb::set;
  // Only set is checked; unset writes empty text, which needs no check.
  if (setting) {
    if (auto refusal = refusalOfAddress(command.address, identifier.has_value())) return ControlResult::refused(*refusal);
  }
  WallpaperPaneModel pane(preferences, screens, nullptr);
  // paneShown runs before any draft is changed, and the drafts are changed only after it.
  pane.paneShown();
  if (identifier) {
    // For unset, the empty draft removes this display's own address.
    pane.setDraftAddress(*identifier, setting ? command.address : std::string());
  } else if (setting) {
    pane.setDraftWallpaperAddress(command.address);
  } else {
    // Every display back to the shared address.
    for (const auto& [id, text] : pane.draftPerDisplayAddresses()) pane.setDraftAddress(id, std::string());
  }
  // Nothing counts as done unless applying the drafts succeeds.
  if (!pane.applyDrafts()) return ControlResult::refused(_("refused: the stored addresses are not valid; fix them in the settings"));
  return {};
}

}  // namespace

// The text is the name, the short version, the build number in parentheses and a newline.
std::string controlVersionText() { return std::string("Orvelle ") + build::shortVersion + " (" + build::buildNumber + ")\n"; }

std::vector<ControlDisplayStatus> controlDisplays(const std::vector<ScreenDescription>& screens) {
  std::vector<ScreenDescription> identified;
  for (const ScreenDescription& screen : screens) {
    // Screens without an identifier cannot be named or stored, so they are left out of the list.
    if (screen.identifier) identified.push_back(screen);
  }
  // The titles are computed over the filtered list, so titles[index] belongs to identified[index].
  const auto titles = displayTitles(identified);
  std::vector<ControlDisplayStatus> displays;
  for (std::size_t index = 0; index < identified.size(); ++index) {
    ControlDisplayStatus display;
    display.identifier = identified[index].identifier->rawValue();
    display.name = titles[index];
    display.connector = identified[index].connectorName;
    display.width = identified[index].frame.width;
    display.height = identified[index].frame.height;
    displays.push_back(std::move(display));
  }
  return displays;
}

DisplayMatch matchDisplay(const std::vector<ControlDisplayStatus>& displays, const std::string& name) {
  for (const ControlDisplayStatus& display : displays) {
    // The first display that matches wins. The title must match exactly, while the identifier and
    // the connector match ignoring case. An empty connector is skipped, so an empty name never
    // matches it.
    if (display.name == name || equalIgnoringCase(display.identifier, name) ||
        (!display.connector.empty() && equalIgnoringCase(display.connector, name))) {
      return {display.identifier, {}};
    }
  }
  // With no displays the refusal says so instead of listing an empty set.
  if (displays.empty()) return {std::nullopt, withValues(_("refused: no display '%s'; no display is known"), {name})};
  std::string names;
  for (std::size_t index = 0; index < displays.size(); ++index) {
    // Each display is listed by its connector when it has one, otherwise by its title. For
    // example, connectors DP-1 and HDMI-1 give 'DP-1', 'HDMI-1'.
    const std::string& shown = displays[index].connector.empty() ? displays[index].name : displays[index].connector;
    // TRANSLATORS: one display's name in a list, quoted as the refusal around it quotes names.
    names += (index == 0 ? "" : ", ") + withValues(translatedInContext("quoted display name", "'%s'"), {shown});
  }
  return {std::nullopt, withValues(_("refused: no display '%s'; the displays are: %s"), {name, names})};
}

// Only set, unset, on and off change stored preferences; help and version just print text, and
// every other verb reports that the program is not running.
ControlResult performWithoutRunningProgram(const ControlCommand& command, PreferencesProviding& preferences, ScreenProviding& screens) {
  ControlResult result;
  switch (command.verb) {
    case ControlVerb::set:
    case ControlVerb::unset:
      result = changeAddress(command, preferences, screens, controlDisplays(screens.screens()));
      break;
    case ControlVerb::on:
    case ControlVerb::off: {
      WallpaperPaneModel pane(preferences, screens, nullptr);
      // On and off go through the pane, so they are stored as if switched in the settings; result
      // keeps its default value.
      pane.setWallpaperEnabled(command.verb == ControlVerb::on);
      break;
    }
    case ControlVerb::help:
      return {ControlExitStatus::done, controlUsageText(), {}};
    case ControlVerb::version:
      return {ControlExitStatus::done, controlVersionText(), {}};
    default:
      return {ControlExitStatus::notRunning, {}, _("Orvelle is not running")};
  }
  // A stored change is answered with a note instead of its own output; a refusal keeps its
  // message. Help and version return earlier, so they never get the note.
  if (result.exitStatus == ControlExitStatus::done) result.output = std::string(_("Orvelle is not running; stored for its next start")) + "\n";
  return result;
}

ControlCenter::ControlCenter(Collaborators collaborators) : collaborators_(std::move(collaborators)) {
  // Each source only re-notifies observers_, so an observer has to read status() again; the
  // playlists are watched only when they are present.
  menuObservation_ = collaborators_.menu.subscribe([this] { observers_.notify(); });
  screensObservation_ = collaborators_.screens.observeScreenParametersChanged([this] { observers_.notify(); });
  energyObservation_ = collaborators_.energy.subscribe([this] { observers_.notify(); });
  displaysObservation_ = collaborators_.displays.observeDisplayChanges([this] { observers_.notify(); });
  // A reason may come or go while the decision stays (unlocked, still paused by the person).
  reasonsObservation_ = collaborators_.session.subscribeToPauseReasons([this] { observers_.notify(); });
  if (collaborators_.playlists) playlistsObservation_ = collaborators_.playlists->subscribe([this] { observers_.notify(); });
}

ControlStatus ControlCenter::status() const {
  const MenuState menu = collaborators_.menu.state();
  const WallpaperPreferences& preferences = collaborators_.preferences.preferences();
  ControlStatus status;
  // Each playback kind maps to one state word; disabled is reported as off.
  switch (menu.playbackDecision.kind()) {
    case PlaybackDecision::Kind::playing: status.state = "playing"; break;
    case PlaybackDecision::Kind::paused: status.state = "paused"; break;
    case PlaybackDecision::Kind::disabled: status.state = "off"; break;
  }
  // Pause reasons are listed only while paused, so a playing or off state has no reasons.
  if (menu.playbackDecision.kind() == PlaybackDecision::Kind::paused) {
    for (PlaybackPauseReason reason : collaborators_.session.pauseReasons()) status.reasons.emplace_back(reasonName(reason));
  }
  status.statusLine = statusText(menu.playbackDecision, menu.displayCount);
  status.interacting = menu.isInteracting;
  status.displays = controlDisplays(collaborators_.screens.screens());
  for (ControlDisplayStatus& display : status.displays) {
    const DisplayIdentifier identifier(display.identifier);
    // ownAddress is true only when the preferences hold an address for this display itself.
    display.ownAddress = preferences.perDisplayWallpaperAddresses.contains(display.identifier);
    // A display that shows a window reports the address it shows and whether it is covered;
    // otherwise the address it would use from the preferences is reported, trimmed.
    if (const WallpaperDisplay* shown = collaborators_.displays.display(identifier)) {
      display.address = shown->address;
      display.covered = shown->covered;
    } else {
      display.address = std::string(trimmingWhitespaceAndNewlines(preferences.wallpaperAddressFor(identifier)));
    }
  }
  if (collaborators_.playlists) {
    for (ControlDisplayStatus& display : status.displays) {
      // A display gets playlist details only when the playlists report a position for it.
      if (const auto position = collaborators_.playlists->positionFor(display.identifier)) {
        display.playlist = ControlPlaylistStatus{position->position, position->count, position->entry, position->ownList};
      }
    }
  }
  const auto& report = collaborators_.energy.latestReport();
  // An energy report appears only while measuring is on, so a report kept after measuring stops is
  // not shown.
  if (report && collaborators_.energy.isMeasuring()) {
    status.energy = ControlEnergyStatus{report->processorPercentage, report->graphicsPercentage, report->memoryFootprintInBytes,
                                        std::string(displayName(report->impact))};
  }
  return status;
}

ControlResult ControlCenter::perform(const ControlCommand& command) {
  // The menu state is read once, and every verb below decides on that one reading.
  const MenuState menu = collaborators_.menu.state();
  switch (command.verb) {
    case ControlVerb::status: {
      const ControlStatus now = status();
      return {ControlExitStatus::done, command.json ? controlStatusJson(now) + "\n" : controlStatusText(now), {}};
    }
    case ControlVerb::displays: {
      const auto displays = status().displays;
      return {ControlExitStatus::done, command.json ? controlDisplaysJson(displays) + "\n" : controlDisplaysText(displays), {}};
    }
    case ControlVerb::pause:
      return setPaused(true);
    case ControlVerb::resume:
      return setPaused(false);
    case ControlVerb::toggle:
      // Toggle is refused while the wallpaper is off, so it cannot pause a wallpaper that is not
      // shown.
      if (!menu.wallpaperEnabled) return wallpaperIsOff();
      collaborators_.menu.perform(MenuAction::togglePause);
      return {};
    case ControlVerb::reload:
      return reload(command.display);
    case ControlVerb::next:
    case ControlVerb::previous:
      return movePlaylist(command.display, command.verb == ControlVerb::next);
    case ControlVerb::on:
      // When the wallpaper is already on, nothing is done and the result is the same.
      if (!menu.wallpaperEnabled) collaborators_.menu.perform(MenuAction::turnWallpaperOn);
      return {};
    case ControlVerb::off: {
      // Off goes through the pane, as in performWithoutRunningProgram, and not through a menu
      // action.
      WallpaperPaneModel pane(collaborators_.preferences, collaborators_.screens, nullptr);
      pane.setWallpaperEnabled(false);
      return {};
    }
    case ControlVerb::interact:
      if (!menu.wallpaperEnabled) return wallpaperIsOff();
      collaborators_.menu.perform(MenuAction::toggleInteraction);
      return {};
    case ControlVerb::set:
    case ControlVerb::unset:
      return changeAddress(command, collaborators_.preferences, collaborators_.screens, controlDisplays(collaborators_.screens.screens()));
    case ControlVerb::settings:
      // Without a showSettings callback the command does nothing and still returns the default
      // result.
      if (collaborators_.showSettings) collaborators_.showSettings(command.pane);
      return {};
    case ControlVerb::quit:
      collaborators_.menu.perform(MenuAction::quit);
      return {};
    case ControlVerb::help:
      return {ControlExitStatus::done, controlUsageText(), {}};
    case ControlVerb::version:
      return {ControlExitStatus::done, controlVersionText(), {}};
  }
  // Reached only by a verb value that no case above handles.
  return {};
}

ControlResult ControlCenter::setPaused(bool paused) {
  const MenuState menu = collaborators_.menu.state();
  if (!menu.wallpaperEnabled) return wallpaperIsOff();
  // The tray menu's own item, only when it would move the right way.
  if (menu.userPaused != paused) collaborators_.menu.perform(MenuAction::togglePause);
  return {};
}

ControlResult ControlCenter::reload(const std::optional<std::string>& display) {
  if (!collaborators_.menu.state().wallpaperEnabled) return wallpaperIsOff();
  // Without a display the menu's reload is used for the whole wallpaper.
  if (!display) {
    collaborators_.menu.perform(MenuAction::reload);
    return {};
  }
  DisplayMatch match = matchDisplay(controlDisplays(collaborators_.screens.screens()), *display);
  if (!match.identifier) return ControlResult::refused(match.refusal);
  // A display that matches but shows no window is refused, quoting the name as the person typed
  // it.
  if (!collaborators_.displays.reload(DisplayIdentifier(*match.identifier))) {
    return ControlResult::refused(withValues(_("refused: display '%s' shows no wallpaper now"), {*display}));
  }
  return {};
}

ControlResult ControlCenter::movePlaylist(const std::optional<std::string>& display, bool forward) {
  if (!collaborators_.menu.state().wallpaperEnabled) return ControlResult::refused("refused: the wallpaper is off (orvelle on turns it on)");
  auto* playlists = collaborators_.playlists;
  // Moving is refused when there are no playlists or none is in use.
  if (!playlists || !playlists->inUse()) return ControlResult::refused("refused: no playlist is in use (set a folder or several addresses)");
  std::optional<std::string> identifier;
  if (display) {
    DisplayMatch match = matchDisplay(controlDisplays(collaborators_.screens.screens()), *display);
    if (!match.identifier) return ControlResult::refused(match.refusal);
    identifier = match.identifier;
  }
  // With no display named, the identifier stays empty and is passed on as is.
  const bool moved = forward ? playlists->next(identifier) : playlists->previous(identifier);
  if (!moved) return ControlResult::refused("refused: display '" + display.value_or(std::string()) + "' shows no playlist");
  return {};
}

}  // namespace orvelle
