#pragma once

#include <functional>
#include <unordered_map>

#include "Foundation/DisplayIdentifier.h"
#include "Foundation/ProcessIdentifiers.h"
#include "Foundation/StillImage.h"
#include "Preferences/WallpaperPreferences.h"

namespace orvelle {

// One still image per display.
using StillFrames = std::unordered_map<DisplayIdentifier, StillImage>;

// How the session coordinator drives the wallpaper windows.
class WallpaperDisplayCoordinating {
 public:
  virtual ~WallpaperDisplayCoordinating() = default;

  [[nodiscard]] virtual int displayCount() const = 0;
  virtual void start() = 0;
  virtual void apply(const WallpaperPreferences& preferences) = 0;
  virtual void updatePowerState(bool onBattery, bool lowPowerMode) = 0;
  virtual void setPlaybackActive(bool active) = 0;
  virtual void setInteractive(bool interactive) = 0;
  virtual void reloadAll() = 0;
  // Asynchronous: `completion` runs on the main loop with one image per display
  // that could produce one (possibly none at all).
  virtual void captureStillFrames(std::function<void(StillFrames)> completion) = 0;
  virtual void stop() = 0;
  [[nodiscard]] virtual ProcessIdentifiers webProcessIdentifiers() const = 0;
};

}  // namespace orvelle
