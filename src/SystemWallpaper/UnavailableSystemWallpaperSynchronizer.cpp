/*
 * Logs once, on the first applyStillFrames call, that pictures cannot be set, and otherwise does
 * nothing.
 */
#include "SystemWallpaper/UnavailableSystemWallpaperSynchronizer.h"

namespace orvelle {

void UnavailableSystemWallpaperSynchronizer::applyStillFrames(const StillFrames&) {
  if (reported_) return;
  reported_ = true;
  log_.info("setting the desktop picture is not supported on this desktop; still frames are not applied");
}

}  // namespace orvelle
