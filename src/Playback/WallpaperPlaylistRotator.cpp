/*
 * Owns one WallpaperPlaylist per stored list, keyed by the empty string for the shared list and by
 * identifier for a display's own. start() subscribes to the preferences, builds the lists,
 * schedules the timer and publishes. Later reports go through followPreferences(), which rebuilds
 * only when the list settings differ from the built_ copies and reschedules only when the rotation
 * settings differ or lists came or went. The timer, unlock, next/previous and folder watches move
 * or reread lists and then call publish(), which gathers each current item into shown_, hands it
 * to show_ and notifies subscribers.
 */
#include "Playback/WallpaperPlaylistRotator.h"

#include <algorithm>

#include "Foundation/TextTrimming.h"

namespace orvelle {

WallpaperPlaylistRotator::WallpaperPlaylistRotator(PreferencesProviding& preferences, Scheduler& scheduler, FolderWatching& folders,
                                                   PlaylistRandomSource random, std::function<void(const PlaylistEntries&)> show)
    : preferences_(preferences), scheduler_(scheduler), folders_(folders), random_(std::move(random)), show_(std::move(show)) {}

WallpaperPlaylistRotator::~WallpaperPlaylistRotator() {
  // Ending the token first makes any guarded callback still reached through the subscriptions or
  // timer do nothing while they are torn down.
  lifetime_.end();
  preferencesObservation_.reset();
  folderWatches_.clear();
  rotationTimer_.reset();
}

void WallpaperPlaylistRotator::start() {
  // A live preferences subscription marks the rotator as started, so a second call does nothing.
  if (preferencesObservation_) return;
  preferencesObservation_ = preferences_.subscribe(lifetime_.guard([](WallpaperPlaylistRotator& self) { self.followPreferences(); }));
  rebuild();
  scheduleRotation();
  publish();
}

void WallpaperPlaylistRotator::followPreferences() {
  const auto& preferences = preferences_.preferences();
  const bool listsChanged = preferences.wallpaperPlaylist != builtShared_ ||
                            preferences.perDisplayWallpaperPlaylists != builtPerDisplay_ ||
                            preferences.playlistShuffled != builtShuffled_;
  if (listsChanged) rebuild();
  if (preferences.playlistRotation != scheduledRotation_ || preferences.playlistIntervalInMinutes != scheduledInterval_ ||
      (listsChanged && inUse() != (rotationTimer_ != nullptr))) {
    scheduleRotation();
  }
  publish();
}

void WallpaperPlaylistRotator::rebuild() {
  const auto& preferences = preferences_.preferences();
  builtShared_ = preferences.wallpaperPlaylist;
  builtPerDisplay_ = preferences.perDisplayWallpaperPlaylists;
  builtShuffled_ = preferences.playlistShuffled;
  playlists_.clear();
  if (!builtShared_.empty()) {
    playlists_.emplace("", std::make_unique<WallpaperPlaylist>("shared", builtShared_, builtShuffled_, random_));
  }
  for (const auto& [display, entries] : builtPerDisplay_) {
    // Empty lists are skipped, and so is an empty display key, which would clash with the shared
    // list's key.
    if (entries.empty() || display.empty()) continue;
    playlists_.emplace(display, std::make_unique<WallpaperPlaylist>("of display " + display, entries, builtShuffled_, random_));
  }
  watchFolders();
}

void WallpaperPlaylistRotator::watchFolders() {
  folderWatches_.clear();
  std::vector<std::string> watched;
  for (const auto& [key, playlist] : playlists_) {
    for (auto& folder : playlist->folders()) {
      // A folder used by several lists gets one watch; folderChanged() then rereads every list
      // that holds it.
      if (std::find(watched.begin(), watched.end(), folder) != watched.end()) continue;
      watched.push_back(folder);
      folderWatches_.push_back(folders_.watch(folder, lifetime_.guard([folder](WallpaperPlaylistRotator& self) {
        self.folderChanged(folder);
      })));
    }
  }
}

void WallpaperPlaylistRotator::folderChanged(const std::string& folder) {
  for (const auto& [key, playlist] : playlists_) {
    const auto folders = playlist->folders();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) continue;
    log_.info("playlist folder " + folder + " changed; read again");
    playlist->refresh();
  }
  publish();
}

void WallpaperPlaylistRotator::scheduleRotation() {
  const auto& preferences = preferences_.preferences();
  scheduledRotation_ = preferences.playlistRotation;
  scheduledInterval_ = preferences.playlistIntervalInMinutes;
  rotationTimer_.reset();
  // Rotation at unlock or on request only needs no timer; setScreenLocked() and move() do that
  // work.
  if (!inUse() || scheduledRotation_ != "interval") return;
  auto minutes = scheduledInterval_;
  if (minutes < 1) {
    log_.error("playlist interval of " + std::to_string(minutes) + " minutes is not a time; the lists move on only when asked");
    return;
  }
  // E.g. an interval of 100000000 minutes is cut to 71582788 minutes.
  minutes = std::min(minutes, maximumIntervalInMinutes);
  const auto interval = std::chrono::duration_cast<Duration>(std::chrono::minutes(minutes));
  rotationTimer_ = scheduler_.scheduleRepeating(interval, rotationTolerance, lifetime_.guard([](WallpaperPlaylistRotator& self) {
    self.log_.info("playlists move on (interval)");
    for (const auto& [key, playlist] : self.playlists_) playlist->next();
    self.publish();
  }));
}

WallpaperPlaylist* WallpaperPlaylistRotator::listFor(const std::string& displayId) const {
  // A display's own list wins; the empty identifier is excluded so it can never count as a
  // display's own.
  if (const auto own = playlists_.find(displayId); own != playlists_.end() && !displayId.empty()) return own->second.get();
  const auto& addresses = preferences_.preferences().perDisplayWallpaperAddresses;
  const auto address = addresses.find(displayId);
  // A display with a non-blank address of its own shows that address rather than the shared list,
  // so it shows no list.
  if (address != addresses.end() && !trimmingWhitespaceAndNewlines(address->second).empty()) return nullptr;
  const auto shared = playlists_.find("");
  return shared == playlists_.end() ? nullptr : shared->second.get();
}

bool WallpaperPlaylistRotator::move(const std::optional<std::string>& displayId, bool forward) {
  std::vector<WallpaperPlaylist*> lists;
  if (displayId) {
    if (auto* list = listFor(*displayId)) lists.push_back(list);
  } else {
    for (const auto& [key, playlist] : playlists_) lists.push_back(playlist.get());
  }
  if (lists.empty()) return false;
  for (auto* list : lists) forward ? list->next() : list->previous();
  // A list moved by hand gets its whole interval before the next turn.
  if (rotationTimer_) scheduleRotation();
  publish();
  return true;
}

bool WallpaperPlaylistRotator::next(const std::optional<std::string>& displayId) { return move(displayId, true); }

bool WallpaperPlaylistRotator::previous(const std::optional<std::string>& displayId) { return move(displayId, false); }

void WallpaperPlaylistRotator::setScreenLocked(bool locked) {
  const bool unlocked = screenLocked_ && !locked;
  screenLocked_ = locked;
  // Only a change from locked to unlocked counts; the first report, or repeated unlocked reports,
  // do nothing.
  if (!unlocked || !inUse() || preferences_.preferences().playlistRotation != "unlock") return;
  log_.info("playlists move on (unlock)");
  for (const auto& [key, playlist] : playlists_) playlist->next();
  publish();
}

std::optional<PlaylistPosition> WallpaperPlaylistRotator::positionFor(const std::string& displayId) const {
  const auto* list = listFor(displayId);
  if (!list) return std::nullopt;
  const bool own = !displayId.empty() && playlists_.contains(displayId);
  // position is 1-based, but 0 for an empty list; e.g. position() 2 in a list of 5 reads as 3 of
  // 5.
  return PlaylistPosition{list->count() == 0 ? 0 : list->position() + 1, list->count(), list->current(), own};
}

bool WallpaperPlaylistRotator::showsAListOn(const std::vector<std::string>& displayIds) const {
  return std::any_of(displayIds.begin(), displayIds.end(), [this](const std::string& id) { return listFor(id) != nullptr; });
}

void WallpaperPlaylistRotator::publish() {
  PlaylistEntries entries;
  for (const auto& [key, playlist] : playlists_) {
    if (key.empty()) {
      entries.shared = playlist->current();
    } else {
      entries.perDisplay.emplace(key, playlist->current());
    }
  }
  shown_ = std::move(entries);
  // show_ runs before the subscribers, so any of them reading entries() sees the items already
  // handed over.
  if (show_) show_(shown_);
  observers_.notify();
}

}  // namespace orvelle
