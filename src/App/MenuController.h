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
  // What "Next Wallpaper" does (the playlists move on); set by the wiring.
  void setNextWallpaperAction(std::function<void()> action) { nextWallpaper_ = std::move(action); }

  // Told after anything the menu shows (its icon included) may have changed.
  [[nodiscard]] Subscription subscribe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }

 private:
  PreferencesProviding& preferences_;
  WallpaperSessionCoordinator& session_;
  MenuCommands& commands_;
  SoftwareUpdateService* updates_;
  std::function<void()> nextWallpaper_;
  ObserverList<> observers_;
  // Last, so they end first.
  Subscription preferencesObservation_;
  Subscription sessionObservation_;
  Subscription updatesObservation_;
  Subscription unavailableReasonObservation_;
};

}  // namespace orvelle
