#pragma once

#include <gtk/gtk.h>

namespace orvelle {

// Gives the keyboard to a wallpaper window; an unmanaged window takes it
// itself, without being raised over the applications. The window that had the
// keyboard before (not one of ours) is remembered for x11ReleaseKeyboard().
void x11TakeKeyboard(GtkWindow* window, guint32 time);
// When `window` holds the keyboard, gives it back to the window that had it
// before ours took it, if that is still on screen; else to the pointer's
// window, from where the window manager moves it on as usual.
void x11ReleaseKeyboard(GtkWindow* window);

}  // namespace orvelle
