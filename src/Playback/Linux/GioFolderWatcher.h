#pragma once

#include "Foundation/Log.h"
#include "Playback/FolderWatching.h"

namespace orvelle {

// Folder watches through GFileMonitor (inotify where the kernel has it).
class GioFolderWatcher final : public FolderWatching {
 public:
  [[nodiscard]] Subscription watch(const std::string& folder, std::function<void()> changed) override;

 private:
  Logger log_{LogCategory::desktopwindows};
};

}  // namespace orvelle
