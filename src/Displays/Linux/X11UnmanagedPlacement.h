#pragma once

#include "Displays/Linux/X11PlacementStrategy.h"

namespace orvelle {

// An override-redirect window restacked by ourselves: directly above another
// program's opaque desktop window, or at the bottom of the stack. For window
// managers that would float or frame a desktop window, none at all, and those
// that cannot restack on request (marco, xfwm4).
class X11UnmanagedPlacement final : public X11PlacementStrategy {
 public:
  [[nodiscard]] bool unmanaged() const override { return true; }
  void place(GdkWindow* window, bool interactive, const X11DesktopWindowIds* desktop, RestackMethod method) const override;
};

}  // namespace orvelle
