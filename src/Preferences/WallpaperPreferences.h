#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

class DisplayIdentifier;

// Every user setting, plus the desktop pictures recorded by the system
// wallpaper synchroniser. A plain value, compared and replaced as a whole.
struct WallpaperPreferences {
  bool wallpaperEnabled = true;
  std::string wallpaperAddress = defaultWallpaperAddress();
  std::map<std::string, std::string> perDisplayWallpaperAddresses;
  std::int64_t reloadIntervalInMinutes = 0;
  bool userPaused = false;
  bool pauseWhenOnBattery = false;
  bool pauseInLowPowerMode = true;
  bool synchronizeSystemWallpaper = false;
  std::map<std::string, std::string> originalSystemWallpaperAddresses;
  bool menuBarIconVisible = true;

  // The maker's hosted background page (set at build time).
  static std::string defaultWallpaperAddress();

  // The address a display shows: its own entry when that is not blank
  // (returned untrimmed), else the shared address.
  // (Named ...For because the field of the same name holds the shared address.)
  [[nodiscard]] std::string wallpaperAddressFor(const DisplayIdentifier& display) const;

  // The compact JSON form: ten keys in field order, "/" written as "\/".
  [[nodiscard]] std::string jsonText() const;

  // Missing or null keys keep their defaults; a value of the wrong type fails
  // the whole decode (none returned). Never throws, whatever the bytes.
  static std::optional<WallpaperPreferences> fromJson(std::string_view text);
  // The same, saying in `errorDescription` why a decode failed (for the log).
  static std::optional<WallpaperPreferences> fromJson(std::string_view text, std::string& errorDescription);

  bool operator==(const WallpaperPreferences&) const = default;
};

}  // namespace orvelle
