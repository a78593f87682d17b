#include "Preferences/WallpaperPreferences.h"

#include "BuildConfiguration.h"

namespace orvelle {

std::string WallpaperPreferences::defaultWallpaperAddress() { return build::defaultWallpaperAddress; }

}  // namespace orvelle
