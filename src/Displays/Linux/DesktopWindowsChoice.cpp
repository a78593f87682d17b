/*
 * Picks the watcher of covering windows for a GdkDisplay. An X11 display gets X11DesktopWindows.
 * Otherwise a non-empty SWAYSOCK leads to a sway IPC connection. Any other case, or a sway socket
 * that does not connect, logs why and returns null.
 */
#include "Displays/Linux/DesktopWindowsChoice.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "Displays/Linux/SwayDesktopWindows.h"
#include "Displays/Linux/X11DesktopWindows.h"
#include "Foundation/Log.h"

namespace orvelle {

std::unique_ptr<DesktopWindowsProviding> makeDesktopWindows(GdkDisplay* display, Scheduler& scheduler) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) return std::make_unique<X11DesktopWindows>(display, scheduler);
#endif
  // An unset SWAYSOCK and an empty one both count as not sway.
  if (const char* sway = g_getenv("SWAYSOCK"); sway && *sway) {
    if (auto windows = SwayDesktopWindows::connect(sway, scheduler)) return windows;
    Logger(LogCategory::desktopwindows).error("sway's IPC socket does not answer; pages draw even when covered");
    return nullptr;
  }
  Logger(LogCategory::desktopwindows).info("this display does not tell which windows cover it; pages draw even when covered");
  return nullptr;
}

}  // namespace orvelle
