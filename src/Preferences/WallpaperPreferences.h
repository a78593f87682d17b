#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Preferences/MediaFit.h"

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
  // How a video or picture address is fitted to its display: the shared
  // address's fit, and each display's own. Names as `mediaFitName` gives them;
  // written only when set, so a record without them reads as it always did.
  std::string mediaFit = "fill";
  std::map<std::string, std::string> perDisplayMediaFits;
  // Playlists: the shared list every display without its own address follows,
  // and displays' own lists. Entries are addresses, files or folders as typed.
  // The address fields keep the list's first entry, so a program that knows
  // no lists shows that. Written only when set, as the fits are.
  std::vector<std::string> wallpaperPlaylist;
  std::map<std::string, std::vector<std::string>> perDisplayWallpaperPlaylists;
  // When every list moves on: "never" (only on request), "unlock", or
  // "interval" (every `playlistIntervalInMinutes`).
  std::string playlistRotation = "never";
  std::int64_t playlistIntervalInMinutes = 60;
  bool playlistShuffled = false;

  // The maker's hosted background page (set at build time).
  static std::string defaultWallpaperAddress();

  // The address a display shows: its own entry when that is not blank
  // (returned untrimmed), else the shared address.
  // (Named ...For because the field of the same name holds the shared address.)
  [[nodiscard]] std::string wallpaperAddressFor(const DisplayIdentifier& display) const;

  // The fit a display shows a video or picture with: its own when it has a
  // known one, else the shared one, else fill.
  [[nodiscard]] MediaFit mediaFitFor(const DisplayIdentifier& display) const;

  // Whether any list, shared or a display's own, is stored.
  [[nodiscard]] bool hasPlaylist() const { return !wallpaperPlaylist.empty() || !perDisplayWallpaperPlaylists.empty(); }

  // The compact JSON form: ten keys in field order, then the fits and the
  // playlist keys when they differ from the defaults, "/" written as "\/".
  [[nodiscard]] std::string jsonText() const;

  // Missing or null keys keep their defaults; a value of the wrong type fails
  // the whole decode (none returned). Never throws, whatever the bytes.
  static std::optional<WallpaperPreferences> fromJson(std::string_view text);
  // The same, saying in `errorDescription` why a decode failed (for the log).
  static std::optional<WallpaperPreferences> fromJson(std::string_view text, std::string& errorDescription);

  bool operator==(const WallpaperPreferences&) const = default;
};

}  // namespace orvelle
