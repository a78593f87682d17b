#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <optional>
#include <string>

#include "Displays/DesktopPlacement.h"

namespace orvelle {

// Another program's opaque desktop window, as the X server knows it.
struct X11DesktopWindowIds {
  // The child of the root that holds it (its frame, where it has one).
  unsigned long topLevel = 0;
  unsigned long client = 0;
};

// How a wallpaper window is put into the slot of one placement on X11. One
// small class per placement; a new desktop that needs another way adds a
// class and one line in x11PlacementStrategyFor().
class X11PlacementStrategy {
 public:
  virtual ~X11PlacementStrategy() = default;
  // Whether the windows are unmanaged (override-redirect) in this placement.
  [[nodiscard]] virtual bool unmanaged() const = 0;
  // Puts `window` into its slot with `method`. `desktop` is the topmost
  // opaque desktop window of another program; null when there is none.
  virtual void place(GdkWindow* window, bool interactive, const X11DesktopWindowIds* desktop,
                     RestackMethod method) const = 0;
};

// `windowManager`: the EWMH name of the running window manager, where one runs.
std::unique_ptr<X11PlacementStrategy> x11PlacementStrategyFor(DesktopPlacement placement,
                                                              const std::optional<std::string>& windowManager);

}  // namespace orvelle
