#pragma once

// RAII for Xlib and XRandR handles, like GLibHandles.h for GLib's. Only the
// handles' tags appear here, so a header can hold one without Xlib.

#include <memory>

struct _XDisplay;
struct _XRRScreenResources;
struct _XRROutputInfo;

namespace orvelle {

struct XDisplayCloser {
  void operator()(_XDisplay* display) const;
};
struct XFreeDeleter {
  void operator()(void* data) const;
};
struct XRRScreenResourcesDeleter {
  void operator()(_XRRScreenResources* resources) const;
};
struct XRROutputInfoDeleter {
  void operator()(_XRROutputInfo* info) const;
};

// A connection of our own (XOpenDisplay), closed with the owner.
using XDisplayPtr = std::unique_ptr<_XDisplay, XDisplayCloser>;
// Memory Xlib handed out (property data, child lists), freed with XFree.
template <class T>
using XFreePtr = std::unique_ptr<T, XFreeDeleter>;
using XRRScreenResourcesPtr = std::unique_ptr<_XRRScreenResources, XRRScreenResourcesDeleter>;
using XRROutputInfoPtr = std::unique_ptr<_XRROutputInfo, XRROutputInfoDeleter>;

}  // namespace orvelle
