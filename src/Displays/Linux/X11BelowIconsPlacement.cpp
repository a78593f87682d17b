#include "Displays/Linux/X11BelowIconsPlacement.h"

#include <gdk/gdkx.h>

namespace orvelle {

void X11BelowIconsPlacement::place(GdkWindow* window, bool interactive, const X11DesktopWindowIds*, RestackMethod) const {
  // Interactive, the window takes the icons' place on top of the desktop layer.
  if (interactive) {
    gdk_window_raise(window);
    return;
  }
  // Mutter ignores a stacking request from a window whose user time is older
  // than the active window's, and interaction usually ends because another
  // window became active: the wallpaper would stay above the icons.
  gdk_x11_window_set_user_time(window, gdk_x11_get_server_time(window));
  gdk_window_lower(window);
}

}  // namespace orvelle
