#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/DisplayIdentifier.h"
#include "Foundation/Subscription.h"

namespace orvelle {

// A point in the desktop's coordinate space, in points (logical pixels).
// The origin is the top-left corner of the desktop and y grows downwards.
struct ScreenPoint {
  double x = 0;
  double y = 0;
};

// A screen rectangle in the same space.
struct ScreenFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  [[nodiscard]] double minX() const { return x; }
  [[nodiscard]] double minY() const { return y; }
  [[nodiscard]] double maxX() const { return x + width; }
  [[nodiscard]] double maxY() const { return y + height; }

  // Half-open in both directions: x in [minX, maxX), y in [minY, maxY).
  // With y growing downwards the right and the bottom edge lie outside, so a
  // point on the border between two tiled screens belongs to exactly one.
  [[nodiscard]] bool contains(ScreenPoint point) const {
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
  }

  bool operator==(const ScreenFrame&) const = default;
};

// One connected screen as the platform lists it.
struct ScreenDescription {
  ScreenFrame frame;
  // Device pixels per point.
  double scaleFactor = 1;
  // None when the platform cannot tell which physical display this is; such a
  // screen gets no wallpaper.
  std::optional<DisplayIdentifier> identifier;
  // The connector or model name, for logs.
  std::string name;
  // The monitor's model name as the platform gives it, for people (empty
  // when the platform gives none).
  std::string localizedName;
  // The connector it is plugged into ("DP-1", "HDMI-A-1"); empty when the
  // platform does not say.
  std::string connectorName;

  bool operator==(const ScreenDescription&) const = default;
};

// The connected screens, the pointer and the events that change them. Every
// callback runs on the main thread.
class ScreenProviding {
 public:
  virtual ~ScreenProviding() = default;

  // In the platform's order; the first is the primary screen where known.
  [[nodiscard]] virtual std::vector<ScreenDescription> screens() const = 0;
  // None when no pointer device is available.
  [[nodiscard]] virtual std::optional<ScreenPoint> pointerLocation() const = 0;

  // Screens added, removed, moved or resized.
  [[nodiscard]] virtual Subscription observeScreenParametersChanged(std::function<void()> action) = 0;
  // The machine woke from sleep.
  [[nodiscard]] virtual Subscription observeWake(std::function<void()> action) = 0;
};

}  // namespace orvelle
