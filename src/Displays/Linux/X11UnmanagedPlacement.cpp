/*
 * Restacks the window through Xlib itself, ignoring the interactive flag and restack method:
 * directly above the desktop's top-level window when one is given, else to the bottom.
 */
#include "Displays/Linux/X11UnmanagedPlacement.h"

#include <gdk/gdkx.h>

namespace orvelle {

void X11UnmanagedPlacement::place(GdkWindow* window, bool, const X11DesktopWindowIds* desktop, RestackMethod) const {
  Display* x = GDK_WINDOW_XDISPLAY(window);
  const Window xid = gdk_x11_window_get_xid(window);
  if (desktop) {
    XWindowChanges changes{};
    changes.sibling = desktop->topLevel;
    changes.stack_mode = Above;
    XConfigureWindow(x, xid, CWSibling | CWStackMode, &changes);
  } else {
    XLowerWindow(x, xid);
  }
}

}  // namespace orvelle
