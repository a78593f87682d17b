#pragma once

#include "Displays/WallpaperDisplayCoordinating.h"

namespace orvelle {

// How the session coordinator sets and restores the system desktop pictures.
class SystemWallpaperSynchronizing {
 public:
  virtual ~SystemWallpaperSynchronizing() = default;

  virtual void applyStillFrames(const StillFrames& frames) = 0;
  virtual void restoreOriginalWallpapers() = 0;
};

}  // namespace orvelle
