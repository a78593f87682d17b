#pragma once

#include <functional>

#include "App/MenuCommands.h"
#include "App/MenuModel.h"
#include "Foundation/ObserverList.h"
#include "Foundation/Subscription.h"
#include "Playback/WallpaperSessionCoordinator.h"
#include "Preferences/PreferencesProviding.h"
#include "Services/SoftwareUpdateService.h"

namespace orvelle {

// The tray menu's state and actions: what it shows is read from the
// preferences, the session and the update service, and what it is asked to do
// goes to them or to the commands.
class MenuController {
 public:
  // Without an update service no check can start.
  MenuController(PreferencesProviding& preferences, WallpaperSessionCoordinator& session, MenuCommands& commands,
                 SoftwareUpdateService* updates = nullptr);
  MenuController(const MenuController&) = delete;
  MenuController& operator=(const MenuController&) = delete;

  [[nodiscard]] MenuState state() const;
  [[nodiscard]] bool iconVisible() const;
  void perform(MenuAction action);
  // The playlists, set by the wiring: whether a connected display shows one
  // (without it, whether any list is stored), and what "Next Wallpaper" does.
  void setPlaylists(std::function<bool()> inUse, std::function<void()> next) {
    playlistInUse_ = std::move(inUse);
    nextWallpaper_ = std::move(next);
    observers_.notify();
  }
  // Told by the wiring after what the displays show of the playlists changed.
  void playlistsChanged() { observers_.notify(); }

  // Told after anything the menu shows (its icon included) may have changed.
  [[nodiscard]] Subscription subscribe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }

 private:
  PreferencesProviding& preferences_;
  WallpaperSessionCoordinator& session_;
  MenuCommands& commands_;
  SoftwareUpdateService* updates_;
  std::function<bool()> playlistInUse_;
  std::function<void()> nextWallpaper_;
  ObserverList<> observers_;
  // Last, so they end first.
  Subscription preferencesObservation_;
  Subscription sessionObservation_;
  Subscription updatesObservation_;
  Subscription unavailableReasonObservation_;
};

}  // namespace orvelle
