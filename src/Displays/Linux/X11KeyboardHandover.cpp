#include "Displays/Linux/X11KeyboardHandover.h"

#include <gdk/gdkx.h>

#include "Displays/Linux/DesktopWallpaperWindow.h"
#include "Displays/Linux/X11WindowTree.h"

namespace orvelle {

namespace {

constexpr const char* keyboardReturnKey = "orvelle-keyboard-return";

// The wallpaper window that is `xid` or holds it (GDK gives the focus to a
// child of its toplevel); None when it is none of ours.
Window wallpaperHolding(GdkDisplay* display, Window xid) {
  Display* x = gdk_x11_display_get_xdisplay(display);
  Window current = xid;
  for (int depth = 0; depth < 8 && current != None && current != PointerRoot; ++depth) {
    if (GdkWindow* gdkWindow = gdk_x11_window_lookup_for_display(display, current)) {
      GdkWindow* topLevel = gdk_window_get_toplevel(gdkWindow);
      gpointer widget = nullptr;
      gdk_window_get_user_data(topLevel, &widget);
      if (widget && GTK_IS_WINDOW(widget) && DesktopWallpaperWindow::isWallpaperWindow(GTK_WINDOW(widget))) {
        return gdk_x11_window_get_xid(topLevel);
      }
    }
    const auto place = x11::placeOf(x, current);
    if (!place || current == place->root) return None;
    current = place->parent;
  }
  return None;
}

// The client window (the one with WM_STATE) that is `xid` or holds it.
Window managedAncestor(Display* x, Window xid) {
  const Atom wmState = XInternAtom(x, "WM_STATE", False);
  Window current = xid;
  for (int depth = 0; depth < 8 && current != None; ++depth) {
    if (x11::hasProperty(x, current, wmState)) return current;
    const auto place = x11::placeOf(x, current);
    if (!place || place->parent == place->root) return None;
    current = place->parent;
  }
  return None;
}

}  // namespace

void x11TakeKeyboard(GtkWindow* window, guint32 time) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) {
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    Display* x = GDK_WINDOW_XDISPLAY(gdkWindow);
    // Moving between our own windows keeps the window to return to.
    Window focused = None;
    int revertTo = 0;
    XGetInputFocus(x, &focused, &revertTo);
    gdk_x11_display_error_trap_push(display);
    const bool fromOurs = wallpaperHolding(display, focused) != None;
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!fromOurs) {
      g_object_set_data(G_OBJECT(display), keyboardReturnKey, GSIZE_TO_POINTER(static_cast<gsize>(focused)));
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, gdk_x11_window_get_xid(gdkWindow), &attributes) && attributes.override_redirect) {
      // No window manager hands focus to an unmanaged window; presenting it would raise it over everything.
      gdk_x11_display_error_trap_push(display);
      XSetInputFocus(x, gdk_x11_window_get_xid(gdkWindow), RevertToPointerRoot, time);
      gdk_x11_display_error_trap_pop_ignored(display);
      return;
    }
  }
  gtk_window_present_with_time(window, time);
}

void x11ReleaseKeyboard(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) return;
  GdkDisplay* display = gdk_window_get_display(gdkWindow);
  Display* x = GDK_WINDOW_XDISPLAY(gdkWindow);
  Window focused = None;
  int revertTo = 0;
  XGetInputFocus(x, &focused, &revertTo);
  gdk_x11_display_error_trap_push(display);
  if (wallpaperHolding(display, focused) != gdk_x11_window_get_xid(gdkWindow)) {
    gdk_x11_display_error_trap_pop_ignored(display);
    return;
  }
  const auto previous =
      static_cast<Window>(GPOINTER_TO_SIZE(g_object_steal_data(G_OBJECT(display), keyboardReturnKey)));
  XWindowAttributes attributes{};
  // Focus on the root or the pointer's window would send the keys to the
  // wallpaper under the pointer: a window that had the keyboard gets it back.
  if (previous != None && previous != PointerRoot && previous != DefaultRootWindow(x) &&
      XGetWindowAttributes(x, previous, &attributes) && attributes.map_state == IsViewable) {
    XSetInputFocus(x, previous, RevertToPointerRoot, CurrentTime);
    XWindowAttributes ours{};
    const Window client = managedAncestor(x, previous);
    if (client != None && XGetWindowAttributes(x, gdk_x11_window_get_xid(gdkWindow), &ours) &&
        !ours.override_redirect) {
      // A window manager that gave us the focus keeps its own record of it
      // and puts the keyboard back where that says unless asked to move on.
      XEvent request{};
      request.xclient.type = ClientMessage;
      request.xclient.window = client;
      request.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
      request.xclient.format = 32;
      request.xclient.data.l[0] = 2;  // from a pager: honoured without focus-stealing rules
      request.xclient.data.l[1] = static_cast<long>(gdk_x11_get_server_time(gdkWindow));
      XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    }
  } else {
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace orvelle
