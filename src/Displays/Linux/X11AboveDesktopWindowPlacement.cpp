#include "Displays/Linux/X11AboveDesktopWindowPlacement.h"

#include <gdk/gdkx.h>

#include "Displays/Linux/X11WindowTree.h"

namespace orvelle {

void X11AboveDesktopWindowPlacement::place(GdkWindow* window, bool, const X11DesktopWindowIds* desktop,
                                           RestackMethod method) const {
  if (method == RestackMethod::remap) {
    // A newly mapped desktop window goes on top of the desktop layer.
    gdk_window_hide(window);
    gdk_window_show(window);
    return;
  }
  if (!desktop) return;
  Display* x = GDK_WINDOW_XDISPLAY(window);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = gdk_x11_window_get_xid(window);
  request.xclient.message_type = x11::atom(x, "_NET_RESTACK_WINDOW");
  request.xclient.format = 32;
  request.xclient.data.l[0] = 2;  // from a pager: honoured without focus-stealing rules
  request.xclient.data.l[1] = static_cast<long>(desktop->client);
  request.xclient.data.l[2] = Above;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

}  // namespace orvelle
