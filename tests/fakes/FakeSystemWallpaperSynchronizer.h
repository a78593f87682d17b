#pragma once

#include <functional>
#include <vector>

#include "SystemWallpaper/SystemWallpaperSynchronizing.h"
#include "fakes/CallJournal.h"

namespace orvelle::testing {

// Records what would become the desktop pictures and every restore.
class FakeSystemWallpaperSynchronizer final : public SystemWallpaperSynchronizing {
 public:
  explicit FakeSystemWallpaperSynchronizer(CallJournal* journal = nullptr) : journal_(journal ? journal : &ownJournal_) {}

  void applyStillFrames(const StillFrames& frames) override {
    journal_->record("sync.applyStillFrames");
    appliedFrames.push_back(frames);
  }
  void restoreOriginalWallpapers() override {
    journal_->record("sync.restoreOriginalWallpapers");
    ++restoreCount;
    if (onRestore) onRestore();
  }

  [[nodiscard]] const CallJournal& journal() const { return *journal_; }

  std::vector<StillFrames> appliedFrames;
  int restoreCount = 0;
  // Runs inside restoreOriginalWallpapers(), to look at other state at that moment.
  std::function<void()> onRestore;

 private:
  CallJournal ownJournal_;
  CallJournal* journal_;
};

}  // namespace orvelle::testing
