#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Playback/FolderWatching.h"

namespace orvelle::testing {

// Watches that the test fires by hand; a folder's watch ends with its subscription.
class FakeFolderWatcher final : public FolderWatching {
 public:
  [[nodiscard]] Subscription watch(const std::string& folder, std::function<void()> changed) override {
    auto callback = std::make_shared<std::function<void()>>(std::move(changed));
    watches_[folder] = callback;
    std::weak_ptr<std::function<void()>> weak = callback;
    return Subscription([this, folder, weak] {
      auto found = watches_.find(folder);
      if (found != watches_.end() && found->second == weak.lock()) watches_.erase(found);
    });
  }

  [[nodiscard]] bool isWatching(const std::string& folder) const { return watches_.contains(folder); }
  [[nodiscard]] std::size_t watchCount() const { return watches_.size(); }

  // Tells the folder's watcher that its contents changed.
  void fire(const std::string& folder) {
    auto found = watches_.find(folder);
    if (found == watches_.end()) return;
    auto callback = found->second;
    (*callback)();
  }

 private:
  std::map<std::string, std::shared_ptr<std::function<void()>>> watches_;
};

}  // namespace orvelle::testing
