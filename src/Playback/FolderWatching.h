#pragma once

#include <functional>
#include <string>

#include "Foundation/Subscription.h"

namespace orvelle {

// Word that a folder's contents changed, so a playlist built from it is read again.
class FolderWatching {
 public:
  virtual ~FolderWatching() = default;

  // Calls `changed` on the main thread after files came, went or were renamed
  // in `folder` (not below it). Ending the subscription stops the watch.
  [[nodiscard]] virtual Subscription watch(const std::string& folder, std::function<void()> changed) = 0;
};

}  // namespace orvelle
