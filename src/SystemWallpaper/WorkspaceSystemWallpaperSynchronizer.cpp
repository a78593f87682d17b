#include "SystemWallpaper/WorkspaceSystemWallpaperSynchronizer.h"

#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

#include "SystemWallpaper/FileAddress.h"

namespace orvelle {

namespace {

bool fileExists(const std::string& address) {
  const auto path = localPathOfAddress(address);
  if (!path) return false;
  std::error_code error;
  return std::filesystem::exists(*path, error);
}

}  // namespace

WorkspaceSystemWallpaperSynchronizer::WorkspaceSystemWallpaperSynchronizer(
    PreferencesProviding& preferencesProvider, DesktopPictureProviding& desktopPictures,
    std::optional<std::filesystem::path> applicationSupportDirectory, Clock secondsSince1970)
    : preferencesProvider_(preferencesProvider),
      desktopPictures_(desktopPictures),
      folder_(std::move(applicationSupportDirectory)),
      secondsSince1970_(std::move(secondsSince1970)) {}

std::string WorkspaceSystemWallpaperSynchronizer::variantRecordKey(const DisplayIdentifier& display,
                                                                  const std::string& variant) {
  // "#" never occurs in an identifier's text.
  return display.rawValue() + "#" + variant;
}

std::int64_t WorkspaceSystemWallpaperSynchronizer::systemClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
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
      for (const auto& other : displays) {
        if (other != display) recordOwnPicture(other);
      }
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
  const auto& recorded = preferencesProvider_.preferences().originalSystemWallpaperAddresses;
  if (recorded.count(display.rawValue()) > 0) return true;

  const auto picture = desktopPictures_.currentPicture(display);
  if (!picture || picture->address.empty()) {
    // A slideshow, a colour or a setting we cannot read: nothing could put it back.
    log_.info("system wallpaper of display " + display.rawValue() + " cannot be read, so it keeps its picture");
    return false;
  }
  // One of our own still frames (left by a run that did not restore): there is
  // nothing of the user's to record.
  if (isStillFrame(picture->address)) return true;

  preferencesProvider_.modifyPreferences([&](WallpaperPreferences& preferences) {
    auto& record = preferences.originalSystemWallpaperAddresses;
    record[display.rawValue()] = picture->address;
    for (const auto& [name, address] : picture->variants) {
      if (!address.empty() && !isStillFrame(address)) record[variantRecordKey(display, name)] = address;
    }
  });
  log_.info("recorded original system wallpaper for display " + display.rawValue());
  return true;
}

bool WorkspaceSystemWallpaperSynchronizer::isStillFrame(const std::string& address) const {
  const auto path = localPathOfAddress(address);
  return path && folder_.contains(*path);
}

std::optional<std::string> WorkspaceSystemWallpaperSynchronizer::recordedAddress(const std::string& key) const {
  const auto& recorded = preferencesProvider_.preferences().originalSystemWallpaperAddresses;
  const auto entry = recorded.find(key);
  if (entry == recorded.end()) return std::nullopt;
  return entry->second;
}

std::optional<DesktopPicture> WorkspaceSystemWallpaperSynchronizer::restorablePicture(const DisplayIdentifier& display) const {
  const auto address = recordedAddress(display.rawValue());
  if (!address || !localPathOfAddress(*address) || !fileExists(*address)) return std::nullopt;
  DesktopPicture picture{*address, {}};
  // A variant whose picture is gone gives way to the main picture.
  const std::string prefix = variantRecordKey(display, "");
  for (const auto& [key, value] : preferencesProvider_.preferences().originalSystemWallpaperAddresses) {
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 && fileExists(value)) {
      picture.variants[key.substr(prefix.size())] = value;
    }
  }
  return picture;
}

void WorkspaceSystemWallpaperSynchronizer::restoreOriginalWallpapers() {
  if (preferencesProvider_.preferences().originalSystemWallpaperAddresses.empty()) return;

  for (const auto& display : desktopPictures_.connectedDisplays()) {
    const auto picture = restorablePicture(display);
    if (!picture) continue;
    if (auto failure = desktopPictures_.setPicture(display, *picture)) {
      log_.error("could not restore original wallpaper: " + *failure);
    } else {
      log_.info("original system wallpaper restored for display " + display.rawValue());
    }
  }

  preferencesProvider_.modifyPreferences(
      [](WallpaperPreferences& preferences) { preferences.originalSystemWallpaperAddresses.clear(); });
  folder_.removeAll();
}

}  // namespace orvelle
