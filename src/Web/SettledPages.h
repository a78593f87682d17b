#pragma once

#include <memory>

namespace orvelle {

// One wallpaper page, as told to whoever watches paused pages. Starts not
// settled; destroying it counts as not settled.
class SettledPage {
 public:
  virtual ~SettledPage() = default;
  // Settled: paused, its still frame on screen and nothing loading. Whatever
  // was done to the page's process while settled is undone before this
  // returns false.
  virtual void setSettled(bool settled) = 0;
};

// Watches the settled pages (the energy side stops a paused page's process
// that keeps working).
class SettledPages {
 public:
  virtual ~SettledPages() = default;
  [[nodiscard]] virtual std::unique_ptr<SettledPage> watchPage() = 0;
};

}  // namespace orvelle
