/*
 * Picks a timestamp for presenting a window, asking the X server when no event is current.
 */
#include "Platform/EventTime.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace orvelle {

guint32 presentationTime(GtkWindow* window) {
  const guint32 time = gtk_get_current_event_time();
  if (time != GDK_CURRENT_TIME || !window) return time;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  // Other backends, or an unrealized window, fall through with GDK_CURRENT_TIME.
  if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) return gdk_x11_get_server_time(gdkWindow);
#endif
  return time;
}

}  // namespace orvelle
