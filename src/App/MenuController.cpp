/*
 * Turns the preferences, the playback session and the optional update service into one MenuState,
 * and sends each menu action back to one of them or to the commands. The constructor subscribes to
 * every source, and each change only fires this controller's own observers, so anyone watching it
 * needs a single subscription. state() reads every value fresh on each call, and nothing is cached
 * here.
 */
#include "App/MenuController.h"

namespace orvelle {

MenuController::MenuController(PreferencesProviding& preferences, WallpaperSessionCoordinator& session, MenuCommands& commands,
                               SoftwareUpdateService* updates)
    : preferences_(preferences), session_(session), commands_(commands), updates_(updates) {
  // The forwarded notification carries no data; subscribers call state() again to see what
  // changed.
  preferencesObservation_ = preferences_.subscribe([this] { observers_.notify(); });
  sessionObservation_ = session_.subscribe([this] { observers_.notify(); });
  if (updates_) {
    updatesObservation_ = updates_->subscribeCanCheckForUpdates([this] { observers_.notify(); });
    unavailableReasonObservation_ = updates_->subscribeUnavailableReason([this] { observers_.notify(); });
  }
}

MenuState MenuController::state() const {
  const WallpaperPreferences& preferences = preferences_.preferences();
  MenuState state;
  state.wallpaperEnabled = preferences.wallpaperEnabled;
  state.userPaused = preferences.userPaused;
  state.playbackDecision = session_.playbackDecision();
  state.displayCount = session_.displayCount();
  state.isInteracting = session_.isInteracting();
  // Until the wiring gives a callback, any stored playlist counts as in use.
  state.playlistInUse = playlistInUse_ ? playlistInUse_() : preferences.hasPlaylist();
  // Without an update service a check can never start and the reason stays empty.
  state.canCheckForUpdates = updates_ && updates_->canCheckForUpdates();
  if (updates_) state.updatesUnavailableReason = updates_->unavailableReason();
  return state;
}

bool MenuController::iconVisible() const { return preferences_.preferences().menuBarIconVisible; }

void MenuController::perform(MenuAction action) {
  switch (action) {
    case MenuAction::about:
      commands_.showAboutPanel();
      break;
    case MenuAction::togglePause:
      session_.togglePause();
      break;
    case MenuAction::reload:
      session_.reloadWallpaper();
      break;
    case MenuAction::toggleInteraction:
      // Flips whatever the session holds at this moment, so two quick activations cancel each
      // other.
      session_.setInteracting(!session_.isInteracting());
      break;
    case MenuAction::turnWallpaperOn: {
      // A full copy is changed and written back, so every other preference keeps its current
      // value.
      WallpaperPreferences preferences = preferences_.preferences();
      preferences.wallpaperEnabled = true;
      preferences_.setPreferences(preferences);
      break;
    }
    case MenuAction::settings:
      commands_.showSettings();
      break;
    case MenuAction::nextWallpaper:
      // Does nothing until setPlaylists has given a callback.
      if (nextWallpaper_) nextWallpaper_();
      break;
    case MenuAction::checkForUpdates:
      if (updates_) updates_->checkForUpdates();
      break;
    case MenuAction::none:
      break;
    case MenuAction::quit:
      commands_.quit();
      break;
  }
}

}  // namespace orvelle
