#include "SystemWallpaper/WorkspaceSystemWallpaperSynchronizer.h"

#include <chrono>
#include <utility>
#include <vector>

#include "Foundation/FileAddress.h"

namespace orvelle {

namespace {

using Record = OriginalPicturesRecordFile::Record;

// Whether `key` is the display's own entry or one of its variants.
bool belongsTo(const std::string& key, const DisplayIdentifier& display) {
  const std::string& identifier = display.rawValue();
  return key.compare(0, identifier.size(), identifier) == 0 && (key.size() == identifier.size() || key[identifier.size()] == '#');
}

}  // namespace

WorkspaceSystemWallpaperSynchronizer::WorkspaceSystemWallpaperSynchronizer(
    PreferencesProviding& preferencesProvider, DesktopPictureProviding& desktopPictures,
    std::optional<std::filesystem::path> applicationSupportDirectory, Clock secondsSince1970)
    : preferencesProvider_(preferencesProvider),
      desktopPictures_(desktopPictures),
      folder_(applicationSupportDirectory),
      recordFile_(applicationSupportDirectory),
      secondsSince1970_(std::move(secondsSince1970)) {}

std::string WorkspaceSystemWallpaperSynchronizer::variantRecordKey(const DisplayIdentifier& display,
                                                                  const std::string& variant) {
  // "#" never occurs in an identifier's text.
  return display.rawValue() + "#" + variant;
}

std::int64_t WorkspaceSystemWallpaperSynchronizer::systemClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void WorkspaceSystemWallpaperSynchronizer::errorOnce(const std::string& key, const std::string& message) const {
  if (toldOnce_.insert(key).second) log_.error(message);
}

std::optional<Record> WorkspaceSystemWallpaperSynchronizer::record() const {
  std::string problem;
  auto fromFile = recordFile_.read(problem);
  if (!fromFile) {
    errorOnce("record file", "could not read the record of the original system wallpapers, so they are left as they are: " + problem);
    return std::nullopt;
  }
  Record merged = std::move(*fromFile);
  for (const auto& [key, value] : preferencesProvider_.preferences().originalSystemWallpaperAddresses) merged[key] = value;
  return merged;
}

bool WorkspaceSystemWallpaperSynchronizer::keepRecord(const Record& record, const std::string& failureContext) {
  if (auto failure = recordFile_.write(record)) {
    errorOnce("record write " + failureContext, "could not keep the record of the original system wallpapers, so " + failureContext +
                                                    ": " + *failure);
    return false;
  }
  preferencesProvider_.modifyPreferences(
      [&](WallpaperPreferences& preferences) { preferences.originalSystemWallpaperAddresses = record; });
  return true;
}

void WorkspaceSystemWallpaperSynchronizer::applyStillFrames(const StillFrames& frames) {
  if (!folder_.location()) return;
  if (auto failure = folder_.create()) {
    log_.error("could not create still-frames folder: " + *failure);
    return;
  }

  const bool onePicture = desktopPictures_.sharesOnePictureAcrossDisplays();
  const auto displays = desktopPictures_.connectedDisplays();
  for (const auto& display : displays) {
    const auto frame = frames.find(display);
    if (frame == frames.end()) continue;
    if (frame->second.isEmpty()) continue;

    if (!recordOwnPicture(display)) continue;
    if (onePicture) {
      // Every display shows the one picture, so every display keeps a record of
      // it; the first display with a frame sets it, in the platform's order.
      bool recorded = true;
      for (const auto& other : displays) {
        if (other != display) recorded = recordOwnPicture(other) && recorded;
      }
      if (!recorded) break;
    }

    const std::string name = display.rawValue() + "-" + std::to_string(secondsSince1970_()) + ".png";
    const std::string address = fileAddressForPath((*folder_.location() / name).string());
    auto failure = folder_.writeAtomically(name, frame->second.png);
    if (!failure) failure = desktopPictures_.setPicture(display, DesktopPicture{address, {}});
    if (failure) {
      log_.error("could not set still-frame wallpaper: " + *failure);
    } else {
      folder_.removeEntriesStartingWith(display.rawValue() + "-", name);
      log_.info("system wallpaper synchronized for display " + display.rawValue());
    }
    if (onePicture) break;
  }
}

bool WorkspaceSystemWallpaperSynchronizer::recordOwnPicture(const DisplayIdentifier& display) {
  auto recorded = record();
  if (!recorded) return false;
  if (recorded->count(display.rawValue()) > 0) return true;

  const auto picture = desktopPictures_.currentPicture(display);
  if (!picture || picture->address.empty()) {
    // A slideshow, a colour or a setting we cannot read: nothing could put it back.
    if (toldOnce_.insert("unreadable " + display.rawValue()).second) {
      log_.info("system wallpaper of display " + display.rawValue() + " cannot be read, so it keeps its picture");
    }
    return false;
  }
  // One of our own still frames (left by a run that did not restore): there is
  // nothing of the user's to record.
  if (isStillFrame(picture->address)) return true;

  (*recorded)[display.rawValue()] = picture->address;
  for (const auto& [name, address] : picture->variants) {
    if (!address.empty() && !isStillFrame(address)) (*recorded)[variantRecordKey(display, name)] = address;
  }
  if (!keepRecord(*recorded, "display " + display.rawValue() + " keeps its picture")) return false;
  log_.info("recorded original system wallpaper for display " + display.rawValue());
  return true;
}

bool WorkspaceSystemWallpaperSynchronizer::isStillFrame(const std::string& address) const {
  auto path = localPathOfAddress(address);
  // Some desktops keep a plain path.
  if (!path && !address.empty() && address.front() == '/') path = address;
  return path && folder_.contains(*path);
}

std::optional<DesktopPicture> WorkspaceSystemWallpaperSynchronizer::recordedPicture(const Record& record,
                                                                                  const DisplayIdentifier& display) {
  const auto entry = record.find(display.rawValue());
  if (entry == record.end()) return std::nullopt;
  // Given back exactly as recorded, whatever it names: a picture on a drive
  // that is not mounted now is still the person's choice.
  DesktopPicture picture{entry->second, {}};
  const std::string prefix = variantRecordKey(display, "");
  for (const auto& [key, value] : record) {
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) picture.variants[key.substr(prefix.size())] = value;
  }
  return picture;
}

void WorkspaceSystemWallpaperSynchronizer::restoreOriginalWallpapers() {
  const auto recorded = record();
  if (!recorded || recorded->empty()) return;

  // What is left after the restore: the entries of displays that failed.
  Record remaining;
  for (const auto& display : desktopPictures_.connectedDisplays()) {
    const auto picture = recordedPicture(*recorded, display);
    if (!picture) continue;
    if (auto failure = desktopPictures_.setPicture(display, *picture)) {
      log_.error("could not restore original wallpaper: " + *failure + "; the record and the still frames are kept to try again");
      for (const auto& [key, value] : *recorded) {
        if (belongsTo(key, display)) remaining[key] = value;
      }
    } else {
      log_.info("original system wallpaper restored for display " + display.rawValue());
    }
  }

  if (!keepRecord(remaining, "the still frames are kept")) {
    // The file still names what was restored: restoring it again later does no harm.
    preferencesProvider_.modifyPreferences(
        [&](WallpaperPreferences& preferences) { preferences.originalSystemWallpaperAddresses = remaining; });
    return;
  }
  // A picture that failed may still name a still frame: the frames stay until it is restored.
  if (remaining.empty()) folder_.removeAll();
}

}  // namespace orvelle
