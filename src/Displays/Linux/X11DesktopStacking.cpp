/*
 * Keeps our wallpaper windows stacked correctly among other programs' desktop windows on X11. A
 * GDK filter watches the root window for property and structure events and coalesces them into one
 * delayed check, which reshapes window frames and asks keeper_ to judge the desktop again.
 * readFacts lists every viewable child of the root, marking ours and other desktop-type windows,
 * and records those desktop windows and the window manager's name in members. applyPlacement and
 * place rely on those members, so they act on the desktop as readFacts last saw it. Each window is
 * placed by a strategy chosen for the placement and window manager, which also decides whether our
 * windows are override-redirect.
 */
#include "Displays/Linux/X11DesktopStacking.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "Displays/Linux/DesktopWallpaperWindow.h"
#include "Displays/Linux/X11KeyboardHandover.h"
#include "Displays/Linux/X11WindowManagerName.h"
#include "Displays/Linux/X11WindowTree.h"
#include "Platform/X11Handles.h"

namespace orvelle {

namespace {

using x11::atom;
using x11::childrenOf;
using x11::clientOf;
using x11::hasProperty;
using x11::longsProperty;
using x11::topLevelOf;

// Coalesces the bursts of events a single change of the desktop makes.
constexpr Duration checkDelay{100};

// WM_CLASS's res_name is preferred; both class strings are freed even though only the name is
// used. When there is no name, or it is caja's "desktop_window", the process name comes from
// /proc/<pid>/comm through _NET_WM_PID; with neither the result is empty.
std::string programOf(Display* x, Window client) {
  XClassHint hint{};
  std::string program;
  if (XGetClassHint(x, client, &hint)) {
    const XFreePtr<char> name(hint.res_name);
    const XFreePtr<char> className(hint.res_class);
    if (name) program = name.get();
  }
  // caja's desktop window is classed "desktop_window", which names no program.
  if (!program.empty() && program != "desktop_window") return program;
  const auto pid = longsProperty(x, client, atom(x, "_NET_WM_PID"), XA_CARDINAL);
  if (!pid.empty()) {
    std::ifstream comm("/proc/" + std::to_string(pid[0]) + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty()) program = name;
  }
  return program;
}

// None for a widget not yet realized or not on X11.
Window xidOf(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  return gdkWindow && GDK_IS_X11_WINDOW(gdkWindow) ? gdk_x11_window_get_xid(gdkWindow) : None;
}

}  // namespace

X11DesktopStacking::X11DesktopStacking(GdkDisplay* display, Scheduler& scheduler)
    : display_(display),
      scheduler_(scheduler),
      outsideClicks_(display, [this](unsigned long topLevel) { return isOurs(topLevel); }),
      keeper_(*this, scheduler) {
  Display* x = gdk_x11_display_get_xdisplay(display_);
  const Window root = DefaultRootWindow(x);
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, root, &attributes);
  // XSelectInput replaces this client's mask on the root, so GDK's current mask is kept and the
  // two needed bits are added.
  XSelectInput(x, root, attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);
  // A null window filters events of every window; filterEvent itself keeps only the root's.
  gdk_window_add_filter(nullptr, filterEvent, this);
  filterInstalled_ = true;
  // The first evaluation runs at once rather than waiting for an event.
  keeper_.desktopChanged();
}

X11DesktopStacking::~X11DesktopStacking() {
  if (filterInstalled_) gdk_window_remove_filter(nullptr, filterEvent, this);
}

void X11DesktopStacking::add(DesktopWallpaperWindow& window) {
  windows_.push_back(&window);
  // Before any placement has been applied strategy_ is null, so a new window starts managed.
  setUnmanaged(window, wantsUnmanagedWindows());
}

void X11DesktopStacking::remove(DesktopWallpaperWindow& window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), &window), windows_.end());
  // The removed window may have been the only interactive one, so outside-click watching is
  // recomputed.
  updateOutsideClicks();
}

bool X11DesktopStacking::wantsUnmanagedWindows() const { return strategy_ && strategy_->unmanaged(); }

void X11DesktopStacking::windowChanged(DesktopWallpaperWindow& window) {
  shapeFrame(window);
  if (choice()) {
    // A remap is downgraded to a restack request, so a change to one window does not hide and show
    // it.
    const RestackMethod method = choice()->method == RestackMethod::remap ? RestackMethod::restackRequest : choice()->method;
    place(window, method);
  }
  updateOutsideClicks();
  scheduleCheck();
}

// Outside clicks are watched only while some mapped window is interactive and the strategy makes
// our windows unmanaged.
void X11DesktopStacking::updateOutsideClicks() {
  const bool anyInteractive = std::any_of(windows_.begin(), windows_.end(), [](DesktopWallpaperWindow* window) {
    return window->isInteractive() && gtk_widget_get_mapped(GTK_WIDGET(window->gtkWindow()));
  });
  outsideClicks_.setWatching(anyInteractive && wantsUnmanagedWindows());
}

bool X11DesktopStacking::isOurs(unsigned long topLevel) const {
  Display* x = gdk_x11_display_get_xdisplay(display_);
  gdk_x11_display_error_trap_push(display_);
  // A window matches by its own id or by its top-level ancestor, which is its frame when it has
  // one; the error trap covers windows that vanish meanwhile.
  const bool ours = std::any_of(windows_.begin(), windows_.end(), [&](DesktopWallpaperWindow* window) {
    const Window xid = xidOf(window->gtkWindow());
    return xid != None && (xid == topLevel || topLevelOf(x, xid) == topLevel);
  });
  gdk_x11_display_error_trap_pop_ignored(display_);
  return ours;
}

// Same coalescing as elsewhere: one pending check at a time, and a burst within checkDelay leads
// to a single pass.
void X11DesktopStacking::scheduleCheck() {
  if (check_ && !check_->isCancelled()) return;
  check_ = scheduler_.scheduleAfter(checkDelay, SchedulerClock::monotonic, [this] {
    check_.reset();
    for (DesktopWallpaperWindow* window : windows_) shapeFrame(*window);
    keeper_.desktopChanged();
  });
}

GdkFilterReturn X11DesktopStacking::filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<X11DesktopStacking*>(data);
  auto* event = static_cast<XEvent*>(xevent);
  Display* x = gdk_x11_display_get_xdisplay(self->display_);
  // Only root-window events of our display matter; GDK_FILTER_CONTINUE is always returned so GDK
  // still handles every event.
  if (event->xany.display != x || event->xany.window != DefaultRootWindow(x)) return GDK_FILTER_CONTINUE;
  switch (event->type) {
    case PropertyNotify: {
      const Atom changed = event->xproperty.atom;
      for (const char* name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"}) {
        if (changed == atom(x, name)) {
          self->scheduleCheck();
          break;
        }
      }
      break;
    }
    // The root's SubstructureNotify reports these for its children, meaning any top-level window.
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify:
    case ReparentNotify:
    case ConfigureNotify:
    case CirculateNotify:
      self->scheduleCheck();
      break;
    default:
      break;
  }
  return GDK_FILTER_CONTINUE;
}

DesktopFacts X11DesktopStacking::readFacts() {
  DesktopFacts facts;
  desktopWindows_.clear();
  Display* x = gdk_x11_display_get_xdisplay(display_);
  const Window root = DefaultRootWindow(x);
  gdk_x11_display_error_trap_push(display_);
  facts.windowManager = x11WindowManagerName(x, root);
  windowManager_ = facts.windowManager;
  if (facts.windowManager) {
    // restackSupported is set only when a window manager is found; otherwise it stays as
    // DesktopFacts initializes it.
    const auto supported = longsProperty(x, root, atom(x, "_NET_SUPPORTED"), XA_ATOM);
    facts.restackSupported =
        std::find(supported.begin(), supported.end(), atom(x, "_NET_RESTACK_WINDOW")) != supported.end();
  }

  const Atom wmState = atom(x, "WM_STATE");
  const Atom windowType = atom(x, "_NET_WM_WINDOW_TYPE");
  const Atom desktopType = atom(x, "_NET_WM_WINDOW_TYPE_DESKTOP");
  // Our windows by the child of the root that holds each (its frame where it has one).
  std::map<Window, DesktopWallpaperWindow*> ourTopLevels;
  for (DesktopWallpaperWindow* window : windows_) {
    const Window xid = xidOf(window->gtkWindow());
    if (xid != None) ourTopLevels.emplace(topLevelOf(x, xid), window);
  }
  // Each viewable child of the root becomes one entry of facts.stack, in the order childrenOf
  // returns them.
  for (const Window topLevel : childrenOf(x, root)) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, topLevel, &attributes)) continue;
    // Input-only and unmapped windows show nothing.
    if (attributes.c_class == InputOnly || attributes.map_state != IsViewable) continue;
    StackedWindow stacked;
    Window client = topLevel;
    if (const auto ours = ourTopLevels.find(topLevel); ours != ourTopLevels.end()) {
      stacked.ours = true;
      stacked.interactive = ours->second->isInteractive();
      stacked.program = "orvelle";
    } else {
      // A top-level without _NET_WM_WINDOW_TYPE is taken as a frame, and the client inside it is
      // found by WM_STATE; the frame is used when none is found.
      if (!hasProperty(x, topLevel, windowType)) client = clientOf(x, topLevel, wmState);
      if (client == None) client = topLevel;
      const auto types = longsProperty(x, client, windowType, XA_ATOM);
      stacked.desktopType = std::find(types.begin(), types.end(), desktopType) != types.end();
      if (stacked.desktopType) {
        XWindowAttributes clientAttributes{};
        // A desktop window counts as see-through only at depth 32 and when this window manager
        // shows windows beneath transparent desktop windows.
        stacked.transparent = XGetWindowAttributes(x, client, &clientAttributes) && clientAttributes.depth == 32 &&
                              showsBelowTransparentDesktopWindows(facts.windowManager);
        stacked.program = programOf(x, client);
        desktopWindows_.push_back({{topLevel, client}, stacked.transparent});
      }
    }
    facts.stack.push_back(std::move(stacked));
  }
  gdk_x11_display_error_trap_pop_ignored(display_);
  return facts;
}

// Scans from the end of desktopWindows_, so the last opaque entry in root-children order wins;
// null when every one is transparent or there is none.
const X11DesktopStacking::OtherDesktopWindow* X11DesktopStacking::topmostOpaqueDesktopWindow() const {
  for (auto it = desktopWindows_.rbegin(); it != desktopWindows_.rend(); ++it) {
    if (!it->transparent) return &*it;
  }
  return nullptr;
}

void X11DesktopStacking::applyPlacement(const PlacementChoice& choice) {
  // Uses the window-manager name recorded by the latest readFacts.
  strategy_ = x11PlacementStrategyFor(choice.placement, windowManager_);
  for (DesktopWallpaperWindow* window : windows_) {
    setUnmanaged(*window, strategy_->unmanaged());
    // A remap only when the window is seen out of place.
    place(*window, choice.method == RestackMethod::remap ? RestackMethod::restackRequest : choice.method);
  }
  updateOutsideClicks();
}

// The choice is ignored; the given method is applied to every window.
void X11DesktopStacking::restack(const PlacementChoice&, RestackMethod method) {
  for (DesktopWallpaperWindow* window : windows_) place(*window, method);
}

// Realizing first gives the widget an X window whose attributes can be read. Returning early when
// override_redirect already matches avoids needless hide-and-show flicker.
void X11DesktopStacking::setUnmanaged(DesktopWallpaperWindow& window, bool unmanaged) {
  GtkWidget* widget = GTK_WIDGET(window.gtkWindow());
  if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) return;
  XWindowAttributes attributes{};
  Display* x = GDK_WINDOW_XDISPLAY(gdkWindow);
  if (!XGetWindowAttributes(x, gdk_x11_window_get_xid(gdkWindow), &attributes)) return;
  if (static_cast<bool>(attributes.override_redirect) == unmanaged) return;
  // The window manager learns of the change only from a new map.
  const bool shown = gdk_window_is_visible(gdkWindow);
  if (shown) gdk_window_hide(gdkWindow);
  gdk_window_set_override_redirect(gdkWindow, unmanaged);
  if (shown) {
    if (unmanaged) {
      gdk_window_show_unraised(gdkWindow);
    } else {
      gdk_window_show(gdkWindow);
    }
  }
}

// An interactive window's frame has its input shape reset (a None mask), so it takes clicks;
// otherwise an empty rectangle list makes clicks pass through the frame.
void X11DesktopStacking::shapeFrame(DesktopWallpaperWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.gtkWindow());
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow) || !gtk_widget_get_mapped(widget)) return;
  Display* x = GDK_WINDOW_XDISPLAY(gdkWindow);
  const Window xid = gdk_x11_window_get_xid(gdkWindow);
  gdk_x11_display_error_trap_push(display_);
  // Some window managers frame even a desktop window and take the clicks on
  // the frame: the frame gets the window's own input shape.
  const Window frame = topLevelOf(x, xid);
  if (frame != None && frame != xid) {
    if (window.isInteractive()) {
      XShapeCombineMask(x, frame, ShapeInput, 0, 0, None, ShapeSet);
    } else {
      XShapeCombineRectangles(x, frame, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display_);
}

// Nothing happens before a strategy is chosen or while the window is unmapped. The desktop window
// passed is the topmost opaque one from the latest readFacts, or null.
void X11DesktopStacking::place(DesktopWallpaperWindow& window, RestackMethod method) {
  GtkWidget* widget = GTK_WIDGET(window.gtkWindow());
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  if (!strategy_ || !gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow) || !gtk_widget_get_mapped(widget)) return;
  const OtherDesktopWindow* desktop = topmostOpaqueDesktopWindow();
  gdk_x11_display_error_trap_push(display_);
  strategy_->place(gdkWindow, window.isInteractive(), desktop ? &desktop->ids : nullptr, method);
  // Sends the requests now rather than at the next flush.
  XFlush(GDK_WINDOW_XDISPLAY(gdkWindow));
  gdk_x11_display_error_trap_pop_ignored(display_);
}

// Keyboard handover is delegated to the X11 helpers, outside this class's stacking state.
void X11DesktopStacking::takeKeyboard(GtkWindow* window, guint32 time) { x11TakeKeyboard(window, time); }

void X11DesktopStacking::releaseKeyboard(GtkWindow* window) { x11ReleaseKeyboard(window); }

}  // namespace orvelle
