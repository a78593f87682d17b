#pragma once

// Reading the X window tree and window properties, for the adapters that
// follow the desktop's windows. Only for their .cpp files: Xlib's macros
// clash with other headers.

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace orvelle::x11 {

Atom atom(Display* x, const char* name);

// A property of 32-bit items (windows, atoms, cardinals); empty when it is
// missing, of another type or the window is gone.
std::vector<unsigned long> longsProperty(Display* x, Window window, Atom property, Atom type);
// A property of 8-bit text; none when it is missing or of another type.
std::optional<std::string> textProperty(Display* x, Window window, Atom property, Atom type);
bool hasProperty(Display* x, Window window, Atom property);

// Children bottom to top; empty when the window is gone.
std::vector<Window> childrenOf(Display* x, Window window);

struct TreePlace {
  Window root = None;
  Window parent = None;
};
// None when the window is gone.
std::optional<TreePlace> placeOf(Display* x, Window window);

// The child of the root that holds `window` (its frame when the window
// manager gave it one); None when the window is gone.
Window topLevelOf(Display* x, Window window);

// The application's own window (the one with WM_STATE) inside a top-level
// window; a window manager's frame holds it a level or two down.
Window clientOf(Display* x, Window topLevel, Atom wmState);

}  // namespace orvelle::x11
