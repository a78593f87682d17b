#pragma once

#include "Displays/Linux/X11PlacementStrategy.h"

namespace orvelle {

// A managed desktop-type window at the bottom of the desktop layer, under a
// see-through icon window (DING, nemo); interactive, on top of that layer.
class X11BelowIconsPlacement final : public X11PlacementStrategy {
 public:
  [[nodiscard]] bool unmanaged() const override { return false; }
  void place(GdkWindow* window, bool interactive, const X11DesktopWindowIds* desktop, RestackMethod method) const override;
};

}  // namespace orvelle
