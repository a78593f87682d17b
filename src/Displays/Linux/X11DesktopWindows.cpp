/*
 * Watches the root window and, through a GDK filter installed for the events of every window,
 * listens for changes to the client list, the stacking list, the current workspace and any watched
 * client or frame. Each such event schedules one read after readDelay, and further events while
 * that read is pending add nothing. A read rebuilds the list of application windows from their
 * EWMH properties and watches each client and its frame. It then replaces the watched set and
 * notifies observers only when the new list differs from the last one.
 */
#include "Displays/Linux/X11DesktopWindows.h"

#include <gdk/gdkx.h>
#include <unistd.h>
#include <X11/Xatom.h>

#include <algorithm>

#include "Displays/Linux/X11WindowTree.h"

namespace orvelle {

namespace {

using x11::atom;
using x11::longsProperty;

// Coalesces the bursts of events one change of the desktop makes; short, since
// a display uncovered must draw again soon.
constexpr Duration readDelay{40};

// Every workspace, for _NET_WM_DESKTOP.
constexpr unsigned long allWorkspaces = 0xFFFFFFFFUL;

bool contains(const std::vector<unsigned long>& values, unsigned long value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Adds `mask` to the events already selected on `window` instead of replacing them, and sends no
// request when every bit is already there; a window whose attributes cannot be read (already gone)
// is left alone.
void watch(Display* x, Window window, long mask) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x, window, &attributes)) return;
  if ((attributes.your_event_mask & mask) == mask) return;
  XSelectInput(x, window, attributes.your_event_mask | mask);
}

}  // namespace

X11DesktopWindows::X11DesktopWindows(GdkDisplay* display, Scheduler& scheduler) : display_(display), scheduler_(scheduler) {
  Display* x = gdk_x11_display_get_xdisplay(display_);
  // The root is queried and selected under an error trap, so a failing request is dropped instead
  // of reaching the default X error handler.
  gdk_x11_display_error_trap_push(display_);
  watch(x, DefaultRootWindow(x), PropertyChangeMask);
  gdk_x11_display_error_trap_pop_ignored(display_);
  // A null window makes GDK run the filter for the events of every window, the root and foreign
  // clients alike.
  gdk_window_add_filter(nullptr, filterEvent, this);
  filterInstalled_ = true;
  read();
}

X11DesktopWindows::~X11DesktopWindows() {
  if (filterInstalled_) gdk_window_remove_filter(nullptr, filterEvent, this);
}

Subscription X11DesktopWindows::observeChanges(std::function<void()> action) { return observers_.add(std::move(action)); }

void X11DesktopWindows::scheduleRead() {
  // A pending, uncancelled read already covers this event; a cancelled one is replaced by a new
  // one.
  if (read_ && !read_->isCancelled()) return;
  read_ = scheduler_.scheduleAfter(readDelay, SchedulerClock::monotonic, [this] {
    // The handle is cleared before reading so that events arriving afterwards schedule a fresh
    // read.
    read_.reset();
    read();
  });
}

GdkFilterReturn X11DesktopWindows::filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<X11DesktopWindows*>(data);
  auto* event = static_cast<XEvent*>(xevent);
  Display* x = gdk_x11_display_get_xdisplay(self->display_);
  // The filter sees events from every display GDK has open; only this display's events are
  // handled.
  if (event->xany.display != x) return GDK_FILTER_CONTINUE;
  const Window window = event->xany.window;
  if (window == DefaultRootWindow(x)) {
    if (event->type == PropertyNotify) {
      const Atom changed = event->xproperty.atom;
      for (const char* name : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_CURRENT_DESKTOP"}) {
        if (changed == atom(x, name)) {
          self->scheduleRead();
          break;
        }
      }
    }
    return GDK_FILTER_CONTINUE;
  }
  // Structure events name the window they happened to in their own field.
  const Window subject = event->type == ConfigureNotify ? event->xconfigure.window
                         : event->type == MapNotify     ? event->xmap.window
                         : event->type == UnmapNotify   ? event->xunmap.window
                                                        : window;
  // An event counts when either the window it happened to or the window it was delivered to was
  // watched by the last read; all others pass through untouched.
  if (!self->watched_.contains(subject) && !self->watched_.contains(window)) return GDK_FILTER_CONTINUE;
  switch (event->type) {
    case PropertyNotify: {
      const Atom changed = event->xproperty.atom;
      // Only state and workspace changes alter a listed window; other property changes, such as
      // titles, are ignored.
      if (changed == atom(x, "_NET_WM_STATE") || changed == atom(x, "_NET_WM_DESKTOP")) self->scheduleRead();
      break;
    }
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify:
    case ReparentNotify:
      self->scheduleRead();
      break;
    default:
      break;
  }
  return GDK_FILTER_CONTINUE;
}

void X11DesktopWindows::read() {
  Display* x = gdk_x11_display_get_xdisplay(display_);
  const Window root = DefaultRootWindow(x);
  GdkWindow* rootWindow = gdk_screen_get_root_window(gdk_display_get_default_screen(display_));
  // Frame geometry is in device pixels, and dividing by the root's scale gives logical units: a
  // 3840-wide frame at scale 2 becomes 1920. The max guards against a reported scale of 0.
  const double scale = std::max(1, gdk_window_get_scale_factor(rootWindow));

  std::vector<DesktopWindow> windows;
  std::set<unsigned long> watched;
  // Clients can vanish mid-read; the trap drops their errors, and the attribute check below skips
  // them.
  gdk_x11_display_error_trap_push(display_);
  const auto clients = longsProperty(x, root, atom(x, "_NET_CLIENT_LIST"), XA_WINDOW);
  const auto current = longsProperty(x, root, atom(x, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  const Atom stateProperty = atom(x, "_NET_WM_STATE");
  const Atom fullScreen = atom(x, "_NET_WM_STATE_FULLSCREEN");
  const Atom maximizedVertically = atom(x, "_NET_WM_STATE_MAXIMIZED_VERT");
  const Atom maximizedHorizontally = atom(x, "_NET_WM_STATE_MAXIMIZED_HORZ");
  const Atom hidden = atom(x, "_NET_WM_STATE_HIDDEN");
  const Atom desktopType = atom(x, "_NET_WM_WINDOW_TYPE_DESKTOP");
  const auto ownProcess = static_cast<unsigned long>(getpid());
  for (const unsigned long client : clients) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, client, &attributes)) continue;  // gone meanwhile
    watch(x, client, PropertyChangeMask | StructureNotifyMask);
    watched.insert(client);
    // Desktop-type windows are still watched but never listed, so they never count as covering a
    // display.
    if (contains(longsProperty(x, client, atom(x, "_NET_WM_WINDOW_TYPE"), XA_ATOM), desktopType)) continue;

    DesktopWindow window;
    const auto states = longsProperty(x, client, stateProperty, XA_ATOM);
    window.fullScreen = contains(states, fullScreen);
    window.maximized = contains(states, maximizedVertically) && contains(states, maximizedHorizontally);
    // Window managers unmap what is on another workspace or minimised; either way it hides nothing.
    window.minimized = contains(states, hidden) || attributes.map_state != IsViewable;
    const auto workspace = longsProperty(x, client, atom(x, "_NET_WM_DESKTOP"), XA_CARDINAL);
    // Missing workspace data counts as visible. A window on workspace 2 while 2 is shown is
    // visible, as is one on allWorkspaces; one on 1 while 2 is shown is not.
    window.onCurrentWorkspace =
        workspace.empty() || current.empty() || workspace[0] == allWorkspaces || workspace[0] == current[0];
    const auto process = longsProperty(x, client, atom(x, "_NET_WM_PID"), XA_CARDINAL);
    window.ours = gdk_x11_window_lookup_for_display(display_, client) != nullptr ||
                  (!process.empty() && process[0] == ownProcess);

    const Window frame = x11::topLevelOf(x, client);
    XWindowAttributes frameAttributes{};
    if (frame != None && XGetWindowAttributes(x, frame, &frameAttributes)) {
      if (frame != client) {
        watch(x, frame, StructureNotifyMask);
        watched.insert(frame);
      }
      const int border = frameAttributes.border_width;
      // X geometry excludes the border, so a 100-wide window with a 2-pixel border spans 104
      // pixels before scaling.
      window.frame = {frameAttributes.x / scale, frameAttributes.y / scale, (frameAttributes.width + 2 * border) / scale,
                      (frameAttributes.height + 2 * border) / scale};
    }
    windows.push_back(window);
  }
  gdk_x11_display_error_trap_pop_ignored(display_);
  // The watched set is replaced even when the list is unchanged, so windows that have gone stop
  // matching in filterEvent.
  watched_ = std::move(watched);
  // An unchanged list returns here without notifying, so a burst of events that changes nothing
  // stays silent.
  if (windows == windows_) return;
  windows_ = std::move(windows);
  observers_.notify();
}

}  // namespace orvelle
