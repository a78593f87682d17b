#pragma once

#include <functional>
#include <vector>

#include "Foundation/DisplayIdentifier.h"
#include "Foundation/Subscription.h"

namespace orvelle {

// Which displays could not load the page they were given (and show the
// built-in wallpaper instead), for the settings pane.
class WallpaperLoadStateProviding {
 public:
  virtual ~WallpaperLoadStateProviding() = default;

  [[nodiscard]] virtual std::vector<DisplayIdentifier> displaysFailingToLoad() const = 0;
  // Told on the main thread whenever that list may have changed.
  [[nodiscard]] virtual Subscription observeLoadStates(std::function<void()> action) = 0;
};

}  // namespace orvelle
