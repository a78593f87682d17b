#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Displays/PlaylistEntries.h"
#include "Foundation/LifetimeToken.h"
#include "Foundation/Log.h"
#include "Foundation/ObserverList.h"
#include "Foundation/Scheduler.h"
#include "Foundation/Subscription.h"
#include "Playback/FolderWatching.h"
#include "Playback/WallpaperPlaylist.h"
#include "Preferences/PreferencesProviding.h"

namespace orvelle {

// Where a display's list stands, for the status.
struct PlaylistPosition {
  // 1-based, as people count.
  std::size_t position = 0;
  std::size_t count = 0;
  // The item shown; empty for the built-in page.
  std::string entry;
  // Whether it is the display's own list rather than the shared one.
  bool ownList = false;

  bool operator==(const PlaylistPosition&) const = default;
};

// Keeps the stored playlists turning: builds them from the preferences, moves
// them on every N minutes or at each unlock as the person chose, or when asked
// (next, previous), reads a folder again when it changes, and hands the items
// due to `show` (the display coordinator). Main thread only.
class WallpaperPlaylistRotator {
 public:
  static constexpr Duration rotationTolerance = std::chrono::seconds(30);
  // Longer intervals are cut to this many minutes, as the reload interval's are.
  static constexpr std::int64_t maximumIntervalInMinutes = 4294967295LL / 60;

  // The references must outlive the rotator.
  WallpaperPlaylistRotator(PreferencesProviding& preferences, Scheduler& scheduler, FolderWatching& folders,
                           PlaylistRandomSource random, std::function<void(const PlaylistEntries&)> show);
  ~WallpaperPlaylistRotator();
  WallpaperPlaylistRotator(const WallpaperPlaylistRotator&) = delete;
  WallpaperPlaylistRotator& operator=(const WallpaperPlaylistRotator&) = delete;

  // Builds the lists from the stored preferences, shows their first items and
  // follows later changes.
  void start();

  // Whether any list is in use.
  [[nodiscard]] bool inUse() const { return !playlists_.empty(); }

  // Every list, or the one a display shows (for a display that follows the
  // shared list, the shared one: every display following it moves). False
  // when that display shows no list.
  bool next(const std::optional<std::string>& displayId = std::nullopt);
  bool previous(const std::optional<std::string>& displayId = std::nullopt);

  // The screen lock's state; an unlock moves every list on when they rotate at unlock.
  void setScreenLocked(bool locked);

  // Where the list a display shows stands; none when it shows no list.
  [[nodiscard]] std::optional<PlaylistPosition> positionFor(const std::string& displayId) const;
  // Whether any of these displays (the connected ones) shows a list: one stored
  // only for a display that is not connected is not in use.
  [[nodiscard]] bool showsAListOn(const std::vector<std::string>& displayIds) const;
  [[nodiscard]] const PlaylistEntries& entries() const { return shown_; }
  [[nodiscard]] bool hasRotationTimer() const { return rotationTimer_ != nullptr; }

  // Told after an item shown changed or lists came or went.
  [[nodiscard]] Subscription subscribe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }

 private:
  // The shared list is keyed by the empty text, displays' own by their identifier.
  [[nodiscard]] WallpaperPlaylist* listFor(const std::string& displayId) const;
  bool move(const std::optional<std::string>& displayId, bool forward);
  void followPreferences();
  void rebuild();
  void watchFolders();
  void folderChanged(const std::string& folder);
  void scheduleRotation();
  void publish();

  PreferencesProviding& preferences_;
  Scheduler& scheduler_;
  FolderWatching& folders_;
  PlaylistRandomSource random_;
  std::function<void(const PlaylistEntries&)> show_;
  std::map<std::string, std::unique_ptr<WallpaperPlaylist>> playlists_;
  PlaylistEntries shown_;
  bool screenLocked_ = false;
  // The settings the lists and the timer were built from.
  std::vector<std::string> builtShared_;
  std::map<std::string, std::vector<std::string>> builtPerDisplay_;
  bool builtShuffled_ = false;
  std::string scheduledRotation_;
  std::int64_t scheduledInterval_ = 0;
  ObserverList<> observers_;
  Logger log_{LogCategory::desktopwindows};
  // Last, so they end first.
  LifetimeToken<WallpaperPlaylistRotator> lifetime_{*this};
  ScheduledTaskHandle rotationTimer_;
  std::vector<Subscription> folderWatches_;
  Subscription preferencesObservation_;
};

}  // namespace orvelle
