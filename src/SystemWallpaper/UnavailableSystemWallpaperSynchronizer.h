#pragma once

#include "Foundation/Log.h"
#include "SystemWallpaper/SystemWallpaperSynchronizing.h"

namespace orvelle {

// Stands where no desktop-picture backend exists (yet): it says so once and
// leaves the desktop pictures alone.
class UnavailableSystemWallpaperSynchronizer final : public SystemWallpaperSynchronizing {
 public:
  void applyStillFrames(const StillFrames& frames) override;
  void restoreOriginalWallpapers() override {}

 private:
  bool reported_ = false;
  Logger log_{LogCategory::systemwallpaper};
};

}  // namespace orvelle
