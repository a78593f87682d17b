/*
 * Backs the General pane. Four preference switches map through member pointers onto fields of the
 * stored preferences. The launch-at-login switch mirrors what the configurator reports. Every
 * preferences change and every launch-at-login read bumps the changes_ counter, whose subscribers
 * redraw the pane.
 */
#include "Settings/GeneralPaneModel.h"

#include "Foundation/Translation.h"

namespace orvelle {

namespace {

// One table shared by isOn and set, so a switch always reads and writes the same field; the
// trailing return is reached only by a value outside the four cases.
bool WallpaperPreferences::*field(GeneralPaneModel::Switch preference) {
  switch (preference) {
    case GeneralPaneModel::Switch::menuBarIconVisible:
      return &WallpaperPreferences::menuBarIconVisible;
    case GeneralPaneModel::Switch::pauseInLowPowerMode:
      return &WallpaperPreferences::pauseInLowPowerMode;
    case GeneralPaneModel::Switch::pauseWhenOnBattery:
      return &WallpaperPreferences::pauseWhenOnBattery;
    case GeneralPaneModel::Switch::synchronizeSystemWallpaper:
      return &WallpaperPreferences::synchronizeSystemWallpaper;
  }
  return &WallpaperPreferences::menuBarIconVisible;
}

}  // namespace

// The subscription's callback captures this. Being the last member, it is destroyed first, before
// the fields changed() touches.
GeneralPaneModel::GeneralPaneModel(PreferencesProviding& preferencesProvider, LaunchAtLoginConfigurator& launchAtLoginConfigurator,
                                   bool canSetDesktopPictures)
    : preferencesProvider_(preferencesProvider),
      launchAtLoginConfigurator_(launchAtLoginConfigurator),
      canSetDesktopPictures_(canSetDesktopPictures),
      preferencesObservation_(preferencesProvider.subscribe([this] { changed(); })) {}

// Launch-at-login is not observed, so its status is only as fresh as the last showing or change.
void GeneralPaneModel::paneShown() { readLaunchAtLoginStatus(); }

void GeneralPaneModel::setLaunchAtLoginEnabled(bool enabled) {
  launchAtLoginConfigurator_.setEnabled(enabled);
  // The switch may have been moved to a state the system did not take.
  readLaunchAtLoginStatus();
}

void GeneralPaneModel::readLaunchAtLoginStatus() {
  launchAtLoginEnabled_ = launchAtLoginConfigurator_.isEnabled();
  changed();
}

bool GeneralPaneModel::isOn(Switch preference) const {
  // An unavailable switch reads as off whatever its stored field holds.
  return isAvailable(preference) && preferencesProvider_.preferences().*field(preference);
}

bool GeneralPaneModel::isAvailable(Switch preference) const {
  // Only the wallpaper sync depends on the desktop; the other three switches are always available.
  return preference != Switch::synchronizeSystemWallpaper || canSetDesktopPictures_;
}

const char* GeneralPaneModel::desktopIntegrationFooter() const {
  if (!canSetDesktopPictures_) {
    return _("Orvelle can\u2019t change this desktop\u2019s own wallpaper, so it can\u2019t match it here. It can on GNOME, "
           "Cinnamon, MATE, Xfce, KDE Plasma, LXDE, LXQt and sway.");
  }
  return _("Every 10 minutes, sets your desktop's own wallpaper to a still frame of the live one, so the lock screen and the "
         "desktop's other views match. Your own wallpaper comes back when you turn this off or quit.");
}

void GeneralPaneModel::set(Switch preference, bool on) {
  if (!isAvailable(preference)) return;
  // The closure writes just the chosen field, so the other preferences in the same struct keep
  // their values; the provider's own notification then reaches changed().
  preferencesProvider_.modifyPreferences([&](WallpaperPreferences& preferences) { preferences.*field(preference) = on; });
}

}  // namespace orvelle
