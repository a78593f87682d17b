/*
 * Finds which of a desktop's named monitors shows a platform screen. It tries the connector name
 * first, then the top-left corner in the same units, then the corner scaled into device pixels. It
 * also offers helpers that list identified screens and find a screen by its identifier.
 */
#include "SystemWallpaper/DesktopMonitorNames.h"

#include <cmath>

namespace orvelle {

namespace {

bool sameCorner(double x, double y, const ScreenFrame& frame) {
  // Allows half a unit on each axis. Example: x 1919.7 matches a monitor at 1920.
  return std::abs(x - frame.x) < 0.5 && std::abs(y - frame.y) < 0.5;
}

}  // namespace

std::optional<std::string> desktopMonitorName(const ScreenDescription& screen, const std::vector<DesktopMonitorName>& monitors) {
  if (!screen.name.empty()) {
    for (const auto& monitor : monitors) {
      if (monitor.name == screen.name) return monitor.name;
    }
  }
  for (const auto& monitor : monitors) {
    if (monitor.frame && sameCorner(screen.frame.x, screen.frame.y, *monitor.frame)) return monitor.name;
  }
  // Desktops that count in device pixels (Plasma on X11 with a scale).
  if (screen.scaleFactor != 1) {
    for (const auto& monitor : monitors) {
      // Example: a screen at x 1280 with scale 2 is compared at 2560.
      if (monitor.frame && sameCorner(screen.frame.x * screen.scaleFactor, screen.frame.y * screen.scaleFactor, *monitor.frame)) {
        return monitor.name;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> desktopConnectorName(const ScreenDescription& screen, const std::vector<DesktopMonitorName>& monitors) {
  if (auto known = desktopMonitorName(screen, monitors)) return known;
  // Used even when no monitor matched, as for a monitor the desktop has not configured yet.
  if (!screen.name.empty()) return screen.name;
  return std::nullopt;
}

std::vector<DisplayIdentifier> identifiedScreens(const std::vector<ScreenDescription>& screens) {
  std::vector<DisplayIdentifier> result;
  for (const auto& screen : screens) {
    if (screen.identifier) result.push_back(*screen.identifier);
  }
  return result;
}

std::optional<ScreenDescription> screenWithIdentifier(const std::vector<ScreenDescription>& screens,
                                                      const DisplayIdentifier& identifier) {
  for (const auto& screen : screens) {
    // A screen with no identifier never matches.
    if (screen.identifier == identifier) return screen;
  }
  return std::nullopt;
}

}  // namespace orvelle
