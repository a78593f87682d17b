#pragma once

#include <gdk/gdk.h>

namespace orvelle {

// Whether the X server's keyboard focus lies in a window of this process on
// `display`. GTK counts a keyboard grab by another client (budgie-wm takes
// one for a moment while keys are typed) as a loss of focus, though the focus
// itself never moved; the server knows better. False on other backends.
bool x11FocusIsInThisProcess(GdkDisplay* display);

}  // namespace orvelle
