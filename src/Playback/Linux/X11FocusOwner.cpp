#include "Playback/Linux/X11FocusOwner.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>

#include "Displays/Linux/X11WindowTree.h"
#endif

namespace orvelle {

bool x11FocusIsInThisProcess(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = gdk_x11_display_get_xdisplay(display);
  Window focused = None;
  int revertTo = 0;
  XGetInputFocus(x, &focused, &revertTo);
  bool ours = false;
  gdk_x11_display_error_trap_push(display);
  // GDK gives the focus to a child of its toplevel that it does not list:
  // the window it lists is found among the ancestors.
  // GDK lists the root window too, which is nobody's.
  const Window screenRoot = DefaultRootWindow(x);
  Window current = focused;
  for (int depth = 0; depth < 8 && current != None && current != PointerRoot && current != screenRoot; ++depth) {
    if (gdk_x11_window_lookup_for_display(display, current)) {
      ours = true;
      break;
    }
    const auto place = x11::placeOf(x, current);
    if (!place || current == place->root) break;
    current = place->parent;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return ours;
#else
  (void)display;
  return false;
#endif
}

}  // namespace orvelle
