#pragma once

#include <functional>
#include <optional>

#include "Foundation/Subscription.h"
#include "Web/WallpaperEnvironment.h"

namespace orvelle {

// The desktop's light/dark preference and accent colour.
class AppearanceProviding {
 public:
  virtual ~AppearanceProviding() = default;

  [[nodiscard]] virtual bool darkMode() const = 0;
  // None when the desktop offers no accent colour.
  [[nodiscard]] virtual std::optional<AccentComponents> accentColor() const = 0;
  // Dark mode or the accent colour changed. Runs on the main thread.
  [[nodiscard]] virtual Subscription observeChanges(std::function<void()> action) = 0;
};

}  // namespace orvelle
