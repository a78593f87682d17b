#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/ControlCommand.h"
#include "App/ControlStatus.h"
#include "App/MenuController.h"
#include "Displays/ScreenProviding.h"
#include "Displays/WallpaperDisplayCoordinator.h"
#include "Energy/WallpaperEnergyMonitor.h"
#include "Foundation/Log.h"
#include "Foundation/ObserverList.h"
#include "Foundation/Subscription.h"
#include "Playback/WallpaperPlaylistRotator.h"
#include "Playback/WallpaperSessionCoordinator.h"
#include "Preferences/PreferencesProviding.h"

namespace orvelle {

// What a command printed and how it ended.
struct ControlResult {
  ControlExitStatus exitStatus = ControlExitStatus::done;
  // For stdout; ends with a newline when not empty.
  std::string output;
  // For stderr: one line saying why, for a refusal or a usage error.
  std::string error;

  static ControlResult refused(std::string why) { return {ControlExitStatus::refused, {}, std::move(why)}; }
};

// The version line ("Orvelle 1.4 (112)").
std::string controlVersionText();

// The displays a script can name, as the settings window names them.
std::vector<ControlDisplayStatus> controlDisplays(const std::vector<ScreenDescription>& screens);
// The display `name` means (identifier, connector, or name as listed), else a
// refusal listing the names there are.
struct DisplayMatch {
  std::optional<std::string> identifier;
  std::string refusal;
};
DisplayMatch matchDisplay(const std::vector<ControlDisplayStatus>& displays, const std::string& name);

// set, unset, on and off on the stored preferences alone, through the
// Wallpaper pane's rules: what the command line does when Orvelle is not
// running. `screens` names the displays (it may list none). Every other verb
// answers "not running".
ControlResult performWithoutRunningProgram(const ControlCommand& command, PreferencesProviding& preferences, ScreenProviding& screens);

// The running program's side of the command line and the D-Bus interface:
// each command goes where the tray menu and the Wallpaper pane send theirs.
// Main thread only; the collaborators must outlive it.
class ControlCenter {
 public:
  struct Collaborators {
    PreferencesProviding& preferences;
    WallpaperSessionCoordinator& session;
    MenuController& menu;
    ScreenProviding& screens;
    WallpaperDisplayCoordinator& displays;
    WallpaperEnergyMonitor& energy;
    // Opens the settings window, on a pane when one is named.
    std::function<void(std::optional<SettingsPane>)> showSettings;
    // The playlists, for next, previous and their place in the status; none
    // where lists do not turn.
    WallpaperPlaylistRotator* playlists = nullptr;
  };

  explicit ControlCenter(Collaborators collaborators);
  ControlCenter(const ControlCenter&) = delete;
  ControlCenter& operator=(const ControlCenter&) = delete;

  [[nodiscard]] ControlStatus status() const;
  ControlResult perform(const ControlCommand& command);

  // Told after anything status() reports may have changed.
  [[nodiscard]] Subscription subscribe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }

 private:
  ControlResult setPaused(bool paused);
  ControlResult reload(const std::optional<std::string>& display);
  ControlResult movePlaylist(const std::optional<std::string>& display, bool forward);

  Collaborators collaborators_;
  ObserverList<> observers_;
  Logger log_{LogCategory::lifecycle};
  // Last, so they end first.
  Subscription menuObservation_;
  Subscription screensObservation_;
  Subscription energyObservation_;
  Subscription displaysObservation_;
  Subscription reasonsObservation_;
  Subscription playlistsObservation_;
};

}  // namespace orvelle
