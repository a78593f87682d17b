#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "Displays/DesktopWindowsProviding.h"
#include "Foundation/Scheduler.h"

namespace orvelle {

// The watcher of other windows this display supports: the EWMH lists on X11,
// sway's IPC under sway; none elsewhere (the
// pages then never learn that they are covered).
std::unique_ptr<DesktopWindowsProviding> makeDesktopWindows(GdkDisplay* display, Scheduler& scheduler);

}  // namespace orvelle
