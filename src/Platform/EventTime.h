#pragma once

#include <gtk/gtk.h>

namespace orvelle {

// The time to present `window` with: that of the event being handled, else on
// X11 the server's current time (window managers there refuse focus to a
// request without one); GDK_CURRENT_TIME elsewhere or before the window is
// realized.
guint32 presentationTime(GtkWindow* window);

}  // namespace orvelle
