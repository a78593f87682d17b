/*
 * Hears every button press on the display through a second X connection that is open only while
 * watching. When a press lands on a window that is not ours, it gives that window the keyboard.
 * setWatching(true) opens the connection, selects XInput 2 raw button presses on the root for all
 * master devices and adds a GLib fd watch; setWatching(false) removes the watch and closes the
 * connection. readable drains the queued events and passes each raw press, with its server time,
 * to pressed. pressed finds the top-level window under the pointer and its client, then focuses it
 * as that client's hints and protocols ask.
 */
#include "Displays/Linux/X11OutsideClicks.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include "Displays/Linux/X11WindowTree.h"
#include "Foundation/Log.h"
#include "Platform/X11Handles.h"

namespace orvelle {

namespace {

// Swallows every error delivered while an ErrorTrap is installed.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Windows vanish between the click and our look at them: errors about them
// are nobody's fault. (Only our own connection's errors come here.)
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* connection) : connection_(connection), previous_(XSetErrorHandler(ignoreErrors)) {}
  // XSync makes errors from requests sent under the trap arrive before the previous handler is
  // restored.
  ~ErrorTrap() {
    XSync(connection_, False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  Display* connection_;
  XErrorHandler previous_;
};

bool takesFocusItself(Display* x, Window client) {
  Atom* protocols = nullptr;
  int count = 0;
  bool found = false;
  if (XGetWMProtocols(x, client, &protocols, &count)) {
    const XFreePtr<Atom> owner(protocols);
    const Atom takeFocus = XInternAtom(x, "WM_TAKE_FOCUS", False);
    // XFreePtr frees the protocol list when the block ends.
    for (int index = 0; index < count; ++index) found = found || protocols[index] == takeFocus;
  }
  return found;
}

}  // namespace

void X11OutsideClicks::ConnectionCloser::operator()(_XDisplay* connection) const { XCloseDisplay(connection); }

X11OutsideClicks::X11OutsideClicks(GdkDisplay* display, OwnWindowTest isOurs)
    : display_(display), isOurs_(std::move(isOurs)) {}

X11OutsideClicks::~X11OutsideClicks() = default;

bool X11OutsideClicks::open() {
  // A separate connection to the same display by name keeps these events and errors apart from
  // GDK's own connection.
  Display* connection = XOpenDisplay(gdk_display_get_name(display_));
  if (!connection) {
    // failureLogged_ is shared by both failure paths, so only the first failure in the object's
    // life is logged.
    if (!failureLogged_) {
      Logger(LogCategory::desktopwindows)
          .error("cannot open a second X connection; a click into another window may not end interaction mode");
    }
    failureLogged_ = true;
    return false;
  }
  connection_.reset(connection);
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 2;
  bool hasInput = false;
  {
    ErrorTrap trap(connection);
    hasInput = XQueryExtension(connection, "XInputExtension", &inputOpcode_, &event, &error) &&
               XIQueryVersion(connection, &major, &minor) == Success;
    if (hasInput) {
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(bits, XI_RawButtonPress);
      XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
      // Raw events selected on the root arrive for presses anywhere, without a grab.
      XISelectEvents(connection, DefaultRootWindow(connection), &mask, 1);
    }
  }
  // On failure the connection is closed and false is returned, which leaves watching_ false.
  if (!hasInput) {
    if (!failureLogged_) {
      Logger(LogCategory::desktopwindows)
          .error("the X server has no XInput 2; a click into another window may not end interaction mode");
    }
    failureLogged_ = true;
    connection_.reset();
    return false;
  }
  readWatch_ = SourceId(g_unix_fd_add(ConnectionNumber(connection), G_IO_IN, readable, this));
  return true;
}

// The connection lives only while watching: nothing is held open between
// interactions, and a server that has gone away is never spoken to again.
void X11OutsideClicks::setWatching(bool watching) {
  if (watching == watching_) return;
  // A failed open leaves watching_ false, so the next setWatching(true) tries again.
  if (watching && !open()) return;
  watching_ = watching;
  if (!watching) {
    // The watch goes before the connection closes, so readable never runs on a closed display.
    readWatch_.remove();
    connection_.reset();
  }
}

gboolean X11OutsideClicks::readable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<X11OutsideClicks*>(data);
  Display* connection = self->connection_.get();
  // XPending also reports events already buffered by Xlib, so the loop empties the queue, not just
  // the socket.
  while (XPending(connection)) {
    XEvent event{};
    XNextEvent(connection, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != self->inputOpcode_ || !XGetEventData(connection, cookie)) {
      continue;
    }
    const bool press = cookie->evtype == XI_RawButtonPress;
    // The time is copied out before XFreeEventData releases the cookie's data.
    const unsigned long time = press ? static_cast<XIRawEvent*>(cookie->data)->time : 0;
    XFreeEventData(connection, cookie);
    // Presses still queued after watching ended are drained but not acted on.
    if (press && self->watching_) {
      ++self->pressesJudged_;
      self->pressed(time);
    }
  }
  return G_SOURCE_CONTINUE;
}

void X11OutsideClicks::pressed(unsigned long time) {
  Display* x = connection_.get();
  const Window root = DefaultRootWindow(x);
  ErrorTrap trap(x);
  Window rootReturn = None;
  Window topLevel = None;
  int rootX = 0;
  int rootY = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int buttons = 0;
  // Querying from the root yields, in topLevel, the root's child under the pointer, or None over
  // the bare root.
  if (!XQueryPointer(x, root, &rootReturn, &topLevel, &rootX, &rootY, &windowX, &windowY, &buttons)) return;
  if (topLevel == None || isOurs_(topLevel)) return;
  // Some window managers (i3) make their frames override-redirect too: a
  // frame holds a client, a menu or popup does not and holds the pointer itself.
  Window client = x11::clientOf(x, topLevel, XInternAtom(x, "WM_STATE", False));
  // Without a WM_STATE client below it, an override-redirect window is a menu or popup and keeps
  // its own focus; any other such window is taken as the client itself.
  if (client == None) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, topLevel, &attributes) || attributes.override_redirect) return;
    client = topLevel;
  }

  const XFreePtr<XWMHints> hints(XGetWMHints(x, client));
  // Absent hints, or hints without InputHint, count as accepting input, as ICCCM specifies.
  const bool acceptsInput = !hints || !(hints->flags & InputHint) || hints->input;
  if (acceptsInput) {
    // Passing the press's server time makes the server ignore this request if a later focus change
    // has already happened.
    XSetInputFocus(x, client, RevertToPointerRoot, time);
  } else if (takesFocusItself(x, client)) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = client;
    message.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_TAKE_FOCUS", False));
    message.xclient.data.l[1] = static_cast<long>(time);
    // WM_TAKE_FOCUS lets a client that manages its own focus pick the window to focus, given the
    // press time.
    XSendEvent(x, client, False, NoEventMask, &message);
  } else {
    // A panel or a dock: the keyboard leaves us all the same.
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, time);
  }
  // Requests are flushed now because nothing else may be sent on this connection before the next
  // press.
  XFlush(x);
}

}  // namespace orvelle
