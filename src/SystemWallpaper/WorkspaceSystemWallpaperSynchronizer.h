#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Log.h"
#include "Preferences/PreferencesProviding.h"
#include "SystemWallpaper/DesktopPictureProviding.h"
#include "SystemWallpaper/StillFramesFolder.h"
#include "SystemWallpaper/SystemWallpaperSynchronizing.h"

namespace orvelle {

// Makes still frames of the live wallpaper the desktop pictures of their
// displays, and puts the user's own pictures back.
//
// The user's picture of a display is recorded in the preferences
// (`originalSystemWallpaperAddresses`, key: the display identifier) before its
// first still frame replaces it. The other pictures a desktop keeps for the
// display (GNOME's dark style, Xfce's workspaces) are recorded with it, under
// variantRecordKey(identifier, name).
class WorkspaceSystemWallpaperSynchronizer final : public SystemWallpaperSynchronizing {
 public:
  using Clock = std::function<std::int64_t()>;

  // `applicationSupportDirectory` is the base of the still-frames folder (none:
  // the user has no such directory). `secondsSince1970` names the files.
  WorkspaceSystemWallpaperSynchronizer(PreferencesProviding& preferencesProvider, DesktopPictureProviding& desktopPictures,
                                       std::optional<std::filesystem::path> applicationSupportDirectory,
                                       Clock secondsSince1970 = systemClock);

  void applyStillFrames(const StillFrames& frames) override;
  void restoreOriginalWallpapers() override;

  [[nodiscard]] const StillFramesFolder& stillFramesFolder() const { return folder_; }

  static std::string variantRecordKey(const DisplayIdentifier& display, const std::string& variant);
  static std::int64_t systemClock();

 private:
  // False when the display's picture is not recorded and cannot be: then it
  // must keep its picture, as nothing could put it back.
  bool recordOwnPicture(const DisplayIdentifier& display);
  bool isStillFrame(const std::string& address) const;
  std::optional<std::string> recordedAddress(const std::string& key) const;
  std::optional<DesktopPicture> restorablePicture(const DisplayIdentifier& display) const;

  PreferencesProviding& preferencesProvider_;
  DesktopPictureProviding& desktopPictures_;
  StillFramesFolder folder_;
  Clock secondsSince1970_;
  Logger log_{LogCategory::systemwallpaper};
};

}  // namespace orvelle
