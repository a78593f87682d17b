#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Foundation/Log.h"
#include "Preferences/PreferencesProviding.h"
#include "SystemWallpaper/DesktopPictureProviding.h"
#include "SystemWallpaper/OriginalPicturesRecordFile.h"
#include "SystemWallpaper/StillFramesFolder.h"
#include "SystemWallpaper/SystemWallpaperSynchronizing.h"

namespace orvelle {

// Makes still frames of the live wallpaper the desktop pictures of their
// displays, and puts the user's own pictures back.
//
// The user's picture of a display is recorded, exactly as the desktop keeps
// it, in the preferences (`originalSystemWallpaperAddresses`, key: the display
// identifier) and in a record file of its own, written to disk before the
// first still frame replaces it. The other pictures a desktop keeps for the
// display (GNOME's dark style, Xfce's workspaces) are recorded with it, under
// variantRecordKey(identifier, name).
//
// - A picture that cannot be read, or whose record cannot be written, is never
//   replaced (said once per display).
// - A restore gives back the recorded values as they were, whatever they name.
//   A display whose restore fails keeps its record and the still frames, and
//   is tried again at the next restore.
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
  // The record: the preferences' entries over those of the record file.
  // None when the file is there but cannot be read (logged once): then
  // nothing may be replaced, and nothing given up.
  std::optional<OriginalPicturesRecordFile::Record> record() const;
  // Makes `record` the record, in the file first, then in the preferences.
  // False when the file could not be written.
  bool keepRecord(const OriginalPicturesRecordFile::Record& record, const std::string& failureContext);
  static std::optional<DesktopPicture> recordedPicture(const OriginalPicturesRecordFile::Record& record,
                                                      const DisplayIdentifier& display);
  // Logs `message` at error level the first time `key` asks for it.
  void errorOnce(const std::string& key, const std::string& message) const;

  PreferencesProviding& preferencesProvider_;
  DesktopPictureProviding& desktopPictures_;
  StillFramesFolder folder_;
  OriginalPicturesRecordFile recordFile_;
  mutable std::set<std::string> toldOnce_;
  Clock secondsSince1970_;
  Logger log_{LogCategory::systemwallpaper};
};

}  // namespace orvelle
