#pragma once

#include <functional>

#include "Foundation/Subscription.h"
#include "Preferences/WallpaperPreferences.h"

namespace orvelle {

// The observable holder of the current preferences.
class PreferencesProviding {
 public:
  virtual ~PreferencesProviding() = default;

  [[nodiscard]] virtual const WallpaperPreferences& preferences() const = 0;

  // Assignment of a whole record: an equal record changes nothing and tells no one.
  virtual void setPreferences(const WallpaperPreferences& preferences) = 0;

  // In-place change of one or more fields: observers are told always; the
  // value is persisted only when it really changed.
  virtual void modifyPreferences(const std::function<void(WallpaperPreferences&)>& change) = 0;

  // One-shot observation, reported before the new value is stored (re-arm to
  // keep observing).
  [[nodiscard]] virtual Subscription observeNextChange(std::function<void()> onChange) = 0;

  // Lasting observation, told after every change (for views that redraw).
  [[nodiscard]] virtual Subscription subscribe(std::function<void()> onChange) = 0;
};

}  // namespace orvelle
