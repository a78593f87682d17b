#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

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

  // Compact JSON, members in field order; "{}" when it cannot be encoded
  // (a scale factor that is not finite).
  [[nodiscard]] std::string jsonText() const;
  static std::optional<WallpaperEnvironment> fromJson(std::string_view text);

  bool operator==(const WallpaperEnvironment&) const = default;
};

}  // namespace orvelle
