#pragma once

#include <memory>

#include "Displays/ScreenProviding.h"
#include "Preferences/PreferencesProviding.h"
#include "SystemWallpaper/DesktopPictureProviding.h"
#include "SystemWallpaper/SystemWallpaperSynchronizing.h"

namespace orvelle {

// The running desktop's pictures, chosen once at start from
// XDG_CURRENT_DESKTOP and from what answers for that desktop; none where this
// program cannot set the desktop's picture.
std::unique_ptr<DesktopPictureProviding> makeDesktopPictures(const ScreenProviding& screens);

// The synchroniser over `desktopPictures`, its still frames in
// $XDG_DATA_HOME/tech.brackwell.Orvelle/StillFrames; without desktop pictures,
// one that says once that it cannot set them and touches nothing.
std::unique_ptr<SystemWallpaperSynchronizing> makeSystemWallpaperSynchronizer(PreferencesProviding& preferences,
                                                                              DesktopPictureProviding* desktopPictures);

}  // namespace orvelle
