#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

class DisplayIdentifier;

// An accent colour's sRGB components, nominally from 0 to 1.
struct AccentComponents {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// What a page learns about its display and the machine.
struct WallpaperEnvironment {
  std::int64_t screenWidth = 0;
  std::int64_t screenHeight = 0;
  double scaleFactor = 1;
  std::string displayIdentifier;
  bool darkMode = false;
  std::string accentColor = "#007AFF";
  bool onBattery = false;
  bool lowPowerMode = false;
  std::string applicationVersion = "0";

  // The record for one display. The frame's size in points loses its fraction
  // (toward zero); the accent becomes "#RRGGBB" ("#007AFF" without one); no
  // version gives "0".
  static WallpaperEnvironment make(double frameWidth, double frameHeight, double scaleFactor, const DisplayIdentifier& display,
                                   bool darkMode, const std::optional<AccentComponents>& accent, bool onBattery, bool lowPowerMode,
                                   const std::optional<std::string>& shortVersion);

  // Compact JSON, members in field order; "{}" when it cannot be encoded
  // (a scale factor that is not finite).
  [[nodiscard]] std::string jsonText() const;
  // Every member is required.
  static std::optional<WallpaperEnvironment> fromJson(std::string_view text);

  // A length in points as a whole number, the fraction dropped toward zero.
  // Not-a-number gives 0 and values beyond the 64-bit range the nearest limit.
  static std::int64_t wholePoints(double length);

  // "#RRGGBB": each component × 255, rounded half away from zero, kept within
  // 0 to 255 (extended-range colours go beyond 0 to 1); "#007AFF" for none.
  static std::string accentColorText(const std::optional<AccentComponents>& accent);

  bool operator==(const WallpaperEnvironment&) const = default;
};

}  // namespace orvelle
