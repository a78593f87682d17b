/*
 * Defines the header's deleters where the Xlib and XRandR headers are visible, so each smart
 * pointer frees its handle with the matching Xlib call.
 */
#include "Platform/X11Handles.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace orvelle {

void XDisplayCloser::operator()(_XDisplay* display) const { XCloseDisplay(display); }
void XFreeDeleter::operator()(void* data) const { XFree(data); }
void XRRScreenResourcesDeleter::operator()(_XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
void XRROutputInfoDeleter::operator()(_XRROutputInfo* info) const { XRRFreeOutputInfo(info); }

}  // namespace orvelle
