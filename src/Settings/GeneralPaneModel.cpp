#include "Settings/GeneralPaneModel.h"

namespace orvelle {

namespace {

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

GeneralPaneModel::GeneralPaneModel(PreferencesProviding& preferencesProvider, LaunchAtLoginConfigurator& launchAtLoginConfigurator)
    : preferencesProvider_(preferencesProvider),
      launchAtLoginConfigurator_(launchAtLoginConfigurator),
      preferencesObservation_(preferencesProvider.subscribe([this] { changed(); })) {}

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

bool GeneralPaneModel::isOn(Switch preference) const { return preferencesProvider_.preferences().*field(preference); }

void GeneralPaneModel::set(Switch preference, bool on) {
  preferencesProvider_.modifyPreferences([&](WallpaperPreferences& preferences) { preferences.*field(preference) = on; });
}

}  // namespace orvelle
