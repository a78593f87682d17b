#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Foundation/Log.h"

namespace orvelle {

// A number in [0, bound), uniformly; the program's draws from a seeded engine,
// tests give their own.
using PlaylistRandomSource = std::function<std::size_t(std::size_t bound)>;

// One list's items and where it stands. Folder entries are expanded to their
// videos and pictures (by name), the order is fixed or shuffled, and next and
// previous wrap around. Shuffled lists are drawn afresh at each end, never
// starting with the item just shown. No toolkit, no timers: the rotator drives it.
class WallpaperPlaylist {
 public:
  // `name` says whose list it is in the log ("shared", a display identifier).
  WallpaperPlaylist(std::string name, std::vector<std::string> entries, bool shuffled, PlaylistRandomSource random);

  // Reads the folders again; the item shown stays if it is still there.
  // Returns whether the item shown changed.
  bool refresh();

  void next();
  void previous();

  // The item shown: an address or a file path; empty when no entry is usable
  // (the built-in page).
  [[nodiscard]] const std::string& current() const;
  // 0-based place of the current item in the order shown, and their number.
  [[nodiscard]] std::size_t position() const { return position_; }
  [[nodiscard]] std::size_t count() const { return order_.size(); }
  [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }
  // The folders among the entries, for watching.
  [[nodiscard]] std::vector<std::string> folders() const;

 private:
  void expand();
  void arrange(const std::string& keepFirst);
  void step(int direction);
  // Whether the item can be shown now: a file that is gone is skipped, said once.
  bool usable(std::size_t item);

  std::string name_;
  std::vector<std::string> entries_;
  bool shuffled_;
  PlaylistRandomSource random_;
  // Expanded items, and the order they are shown in (indices into items_).
  std::vector<std::string> items_;
  std::vector<std::size_t> order_;
  std::size_t position_ = 0;
  // Every item was a file that is gone.
  bool exhausted_ = false;
  // Items and empty folders already reported, so each is said once.
  std::unordered_set<std::string> reported_;
  Logger log_{LogCategory::desktopwindows};
};

}  // namespace orvelle
