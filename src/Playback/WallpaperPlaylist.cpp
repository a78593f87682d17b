/*
 * Turns a list of entries into a walkable sequence of items. expand() replaces each folder entry
 * by the media files it holds and keeps each valid address; arrange() lays out indices into items_
 * in order or shuffled; step() moves position_ with wraparound, skipping local files that no
 * longer exist. current() reads items_ through order_ at position_, or returns the shared empty
 * string when there is nothing to show. reported_ remembers what was logged, so each problem is
 * said once until it recovers.
 */
#include "Playback/WallpaperPlaylist.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <system_error>

#include "Foundation/FileAddress.h"
#include "Preferences/WallpaperAddressRules.h"
#include "Preferences/WallpaperPlaylistEntries.h"

namespace orvelle {

namespace {

// A static empty string lets current() return a reference that stays valid after the call.
const std::string noItem;

// The local file an item names, if it is one.
std::optional<std::string> localFileOf(const std::string& item) {
  const auto normalized = normalizedWallpaperAddress(item);
  // Text that does not normalize as an address names no local file, so usable() treats it as
  // showable.
  if (!normalized) return std::nullopt;
  return localPathOfAddress(*normalized);
}

}  // namespace

WallpaperPlaylist::WallpaperPlaylist(std::string name, std::vector<std::string> entries, bool shuffled, PlaylistRandomSource random)
    : name_(std::move(name)), entries_(std::move(entries)), shuffled_(shuffled), random_(std::move(random)) {
  expand();
  arrange({});
  // The first slot may be a missing file; step(1) walks on to a usable one, or marks the list
  // exhausted.
  if (!order_.empty() && !usable(order_[position_])) step(1);
  if (order_.empty()) log_.error("playlist " + name_ + " has no video, picture or address it can show; the built-in page is shown");
}

std::vector<std::string> WallpaperPlaylist::folders() const {
  std::vector<std::string> folders;
  for (const auto& entry : entries_) {
    if (auto folder = playlistFolderPath(entry)) folders.push_back(std::move(*folder));
  }
  return folders;
}

void WallpaperPlaylist::expand() {
  items_.clear();
  for (const auto& entry : entries_) {
    if (const auto folder = playlistFolderPath(entry)) {
      auto files = mediaFilesInFolder(*folder);
      if (files.empty()) {
        if (reported_.insert(*folder).second) log_.error("playlist " + name_ + ": folder " + *folder + " holds no video or picture; skipped");
      } else {
        // A folder that holds files again is forgotten, so a later emptying is reported anew.
        reported_.erase(*folder);
      }
      for (auto& file : files) items_.push_back(std::move(file));
      continue;
    }
    if (isValidWallpaperAddress(entry)) {
      items_.push_back(entry);
    } else if (reported_.insert(entry).second) {
      log_.error("playlist " + name_ + ": entry is not an address, file or folder; skipped: " + entry.substr(0, 200));
    }
  }
}

// Lays out the order from the start; a shuffled one never starts with
// `avoidFirst`, the item just shown, so no item plays twice in a row.
void WallpaperPlaylist::arrange(const std::string& avoidFirst) {
  order_.resize(items_.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  position_ = 0;
  if (!shuffled_ || order_.size() < 2) return;
  for (std::size_t index = order_.size() - 1; index > 0; --index) {
    // Fisher–Yates: each slot from the back swaps with one drawn from [0, index]; with three
    // items, index 2 draws among 3 slots, then index 1 among 2. The modulo keeps an overshooting
    // draw in range.
    std::swap(order_[index], order_[random_(index + 1) % (index + 1)]);
  }
  // E.g. order {2, 0, 1} with item 2 just shown becomes {1, 0, 2}.
  if (items_[order_.front()] == avoidFirst) std::swap(order_.front(), order_.back());
}

bool WallpaperPlaylist::refresh() {
  const std::string shown = current();
  exhausted_ = false;
  expand();
  arrange({});
  if (order_.empty()) {
    if (!shown.empty()) log_.error("playlist " + name_ + " has no video, picture or address it can show; the built-in page is shown");
    // True only when an item was shown before and the built-in page is shown now.
    return !shown.empty();
  }
  // The item shown keeps its turn when it is still there.
  for (std::size_t place = 0; place < order_.size(); ++place) {
    if (items_[order_[place]] == shown) {
      position_ = place;
      return false;
    }
  }
  if (!usable(order_[position_])) step(1);
  return current() != shown;
}

void WallpaperPlaylist::next() { step(1); }

void WallpaperPlaylist::previous() { step(-1); }

void WallpaperPlaylist::step(int direction) {
  if (order_.empty()) return;
  const std::size_t size = order_.size();
  exhausted_ = false;
  // At most size moves, so a list of only missing files stops after one round instead of looping
  // forever.
  for (std::size_t tries = 0; tries < size; ++tries) {
    if (direction > 0) {
      if (position_ + 1 < size) {
        ++position_;
      } else if (shuffled_) {
        arrange(current());  // a fresh draw at the end of each round
      } else {
        position_ = 0;
      }
    } else {
      position_ = position_ == 0 ? size - 1 : position_ - 1;
    }
    if (usable(order_[position_])) return;
  }
  exhausted_ = true;
  log_.error("playlist " + name_ + " has no file left that it can show; the built-in page is shown");
}

bool WallpaperPlaylist::usable(std::size_t item) {
  const auto& text = items_[item];
  const auto file = localFileOf(text);
  if (!file) return true;  // a web address: the page says for itself whether it loads
  std::error_code error;
  if (std::filesystem::exists(*file, error)) {
    reported_.erase(text);
    return true;
  }
  if (reported_.insert(text).second) log_.error("playlist " + name_ + ": file " + *file + " is gone; skipped");
  return false;
}

const std::string& WallpaperPlaylist::current() const {
  if (order_.empty() || exhausted_) return noItem;
  return items_[order_[position_]];
}

}  // namespace orvelle
