#include "Displays/Linux/X11MuffinBelowIconsPlacement.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cctype>

namespace orvelle {

namespace {

// The title task bars and window lists would show, were it not skipped.
constexpr const char* paintOrderWindowTitle = "Orvelle paint order";

}  // namespace

bool paintsDesktopWindowsInShowingOrder(const std::optional<std::string>& windowManager) {
  if (!windowManager) return false;
  std::string name = *windowManager;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  // muffin calls itself "Mutter (Muffin)".
  return name.find("muffin") != std::string::npos;
}

X11MuffinBelowIconsPlacement::X11MuffinBelowIconsPlacement() = default;
X11MuffinBelowIconsPlacement::~X11MuffinBelowIconsPlacement() = default;

void X11MuffinBelowIconsPlacement::GdkWindowDestroyer::operator()(GdkWindow* window) const {
  gdk_window_destroy(window);
}

void X11MuffinBelowIconsPlacement::place(GdkWindow* window, bool interactive, const X11DesktopWindowIds* desktop,
                                         RestackMethod method) const {
  if (!paintOrderWindow_) showPaintOrderWindow(gdk_window_get_screen(window));
  below_.place(window, interactive, desktop, method);
}

void X11MuffinBelowIconsPlacement::showPaintOrderWindow(GdkScreen* screen) const {
  // Clear where the compositor blends it; without an alpha visual, one
  // black pixel in the corner.
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  if (!visual) visual = gdk_screen_get_system_visual(screen);
  GdkWindowAttr attributes{};
  attributes.title = const_cast<gchar*>(paintOrderWindowTitle);
  attributes.x = 0;
  attributes.y = 0;
  attributes.width = 1;
  attributes.height = 1;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = visual;
  attributes.window_type = GDK_WINDOW_TOPLEVEL;
  attributes.type_hint = GDK_WINDOW_TYPE_HINT_DOCK;
  GdkWindow* created = gdk_window_new(gdk_screen_get_root_window(screen), &attributes,
                                      GDK_WA_TITLE | GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL | GDK_WA_TYPE_HINT);
  if (!created || !GDK_IS_X11_WINDOW(created)) {
    if (created) gdk_window_destroy(created);
    return;
  }
  paintOrderWindow_.reset(created);
  Display* x = GDK_WINDOW_XDISPLAY(created);
  const Window xid = gdk_x11_window_get_xid(created);
  // A pixel of 0 is clear in an alpha visual.
  XSetWindowBackground(x, xid, 0);
  // Never in a task bar, pager or window switcher, never focused, never
  // clicked, and on every workspace (hidden, muffin would stack it at the
  // bottom and stop sorting again).
  gdk_window_set_skip_taskbar_hint(created, TRUE);
  gdk_window_set_skip_pager_hint(created, TRUE);
  gdk_window_set_accept_focus(created, FALSE);
  gdk_window_set_focus_on_map(created, FALSE);
  cairo_region_t* empty = cairo_region_create();
  gdk_window_input_shape_combine_region(created, empty, 0, 0);
  cairo_region_destroy(empty);
  gdk_window_stick(created);
  gdk_window_show_unraised(created);
  log_.info("muffin paints desktop windows in the order it first showed them while it manages no other window: "
            "a clear 1x1 window keeps that order the stacking order");
}

}  // namespace orvelle
