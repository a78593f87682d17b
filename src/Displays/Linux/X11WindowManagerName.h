#pragma once

// Only for .cpp files: Xlib's macros clash with other headers.
#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace orvelle {

// The EWMH window manager's own name; none when no window manager (or a stale
// check window) is there.
std::optional<std::string> x11WindowManagerName(Display* x, Window root);

}  // namespace orvelle
