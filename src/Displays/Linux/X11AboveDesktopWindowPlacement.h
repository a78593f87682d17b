#pragma once

#include "Displays/Linux/X11PlacementStrategy.h"

namespace orvelle {

// A managed desktop-type window held directly above another program's opaque
// desktop window by restack requests (Openbox, KWin), or by mapping it again
// where the window manager ignores a request.
class X11AboveDesktopWindowPlacement final : public X11PlacementStrategy {
 public:
  [[nodiscard]] bool unmanaged() const override { return false; }
  void place(GdkWindow* window, bool interactive, const X11DesktopWindowIds* desktop, RestackMethod method) const override;
};

}  // namespace orvelle
