// gtest before X11: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "Displays/Linux/DesktopWallpaperWindow.h"
#include "Platform/GLibScheduler.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"
#include "fixtures/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace orvelle {
namespace {

using testing::ChildProcess;
using testing::spinUntil;
using testing::VirtualDisplay;

// Each test executable gets an X server of its own, so clicks and stacking
// are not disturbed by other tests' windows.
class DesktopWallpaperWindowTest : public ::testing::Test {
 protected:
  // DISPLAY and GDK_BACKEND must be set before gtk_init_check so that GDK opens the virtual server
  // over X11. The gdk_x11_* helpers below rely on that backend.
  static void SetUpTestSuite() {
    server = new VirtualDisplay(1280, 800);
    ASSERT_TRUE(server->isRunning());
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // One stacking object serves every window in the suite. It is built after GTK init because it
    // needs the default display, and the first test reads the placement it chose.
    stacking = std::make_shared<X11DesktopStacking>(display(), scheduler);
  }
  static void TearDownTestSuite() {
    // Nothing dispatches GTK's connection after the last test, so the server
    // can go now: killed and reaped here rather than left to init.
    stacking.reset();
    // The stacking object is released first because it was built on the display that this server
    // provides.
    delete server;
    server = nullptr;
  }

  static GdkDisplay* display() { return gdk_display_get_default(); }
  static Display* xdisplay() { return gdk_x11_display_get_xdisplay(display()); }

  // An unrealized window has no GdkWindow, so the result is None, not a crash.
  static Window xid(GtkWindow* window) {
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    return gdkWindow ? gdk_x11_window_get_xid(gdkWindow) : None;
  }

  // Realization is checked first, otherwise xid would be None. IsViewable also needs every
  // ancestor to be mapped, not just the window itself.
  static bool viewable(GtkWindow* window) {
    if (!gtk_widget_get_realized(GTK_WIDGET(window))) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(xdisplay(), xid(window), &attributes)) return false;
    return attributes.map_state == IsViewable;
  }

  static std::vector<Atom> atomsProperty(Window window, const char* name) {
    std::vector<Atom> result;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Reads up to 64 items from offset 0. Only format-32 data is accepted, which Xlib hands back
    // as an array of longs, matching Atom's size.
    if (XGetWindowProperty(xdisplay(), window, XInternAtom(xdisplay(), name, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
      auto* atoms = reinterpret_cast<Atom*>(data);
      result.assign(atoms, atoms + count);
    }
    // The buffer is freed even when the type or format did not match and result stays empty.
    if (data) XFree(data);
    return result;
  }

  static Atom atom(const char* name) { return XInternAtom(xdisplay(), name, False); }

  static int inputRectangleCount(Window window) {
    // Starts at -1 so a failed query shows as -1. That keeps it distinct from 0, an empty input
    // shape that lets clicks fall through.
    int count = -1;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(xdisplay(), window, ShapeInput, &count, &ordering);
    if (rectangles) XFree(rectangles);
    return count;
  }

  // Index of a window in the root's stacking order (higher is nearer the top).
  static int stackingIndex(Window window) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists the root's children bottom to top. A window that is not a direct child of
    // the root gives -1.
    XQueryTree(xdisplay(), DefaultRootWindow(xdisplay()), &root, &parent, &children, &count);
    int index = -1;
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] == window) index = static_cast<int>(i);
    }
    if (children) XFree(children);
    return index;
  }

  // Moves the real pointer and clicks through xdotool on this test's server. An ASSERT failure
  // here only leaves the helper, so the calling test goes on.
  static void click(int x, int y) {
    ChildProcess xdotool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                         {{"DISPLAY", server->name()}});
    auto status = xdotool.waitForExit(20);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "xdotool failed";
  }

  static Window focus() {
    Window focused = None;
    int revertTo = 0;
    XGetInputFocus(xdisplay(), &focused, &revertTo);
    return focused;
  }

  static bool viewableXid(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(xdisplay(), window, &attributes) && attributes.map_state == IsViewable;
  }

  // The sync makes the server handle every earlier request. The spin's predicate is always false,
  // so it runs the full 0.2 to let GDK dispatch the resulting events.
  static void flush() {
    gdk_display_sync(display());
    spinUntil([] { return false; }, 0.2);  // let GDK deliver what the server sent
  }

  // A plain window that counts the button presses it gets.
  struct Target {
    GtkWidget* window = nullptr;
    int presses = 0;
  };
  // Returning TRUE stops the press from propagating further.
  static gboolean countPress(GtkWidget*, GdkEventButton*, gpointer data) {
    ++static_cast<Target*>(data)->presses;
    return TRUE;
  }
  // The Target is returned in a unique_ptr, so the address given to the signal stays fixed while
  // the window lives.
  std::unique_ptr<Target> makeTarget(int x, int y, int width, int height) {
    auto target = std::make_unique<Target>();
    target->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(target->window), FALSE);
    gtk_window_move(GTK_WINDOW(target->window), x, y);
    gtk_window_set_default_size(GTK_WINDOW(target->window), width, height);
    gtk_widget_add_events(target->window, GDK_BUTTON_PRESS_MASK);
    // The signal keeps a raw pointer to the Target, so the window must be destroyed before the
    // Target is freed.
    g_signal_connect(target->window, "button-press-event", G_CALLBACK(countPress), target.get());
    gtk_widget_show(target->window);
    return target;
  }

  // The server runs no window manager: the windows are unmanaged and kept at the bottom.
  static std::unique_ptr<DesktopWallpaperWindow> makeWindow(const ScreenFrame& frame) {
    return std::make_unique<DesktopWallpaperWindow>(display(), frame, stacking);
  }

  static VirtualDisplay* server;
  static GLibScheduler scheduler;
  static std::shared_ptr<X11DesktopStacking> stacking;
};

VirtualDisplay* DesktopWallpaperWindowTest::server = nullptr;
GLibScheduler DesktopWallpaperWindowTest::scheduler;
std::shared_ptr<X11DesktopStacking> DesktopWallpaperWindowTest::stacking;

TEST_F(DesktopWallpaperWindowTest, IsAStickyDesktopWindowOutOfTaskBarAndPager) {
  DesktopWallpaperWindow window(display(), ScreenFrame{0, 0, 640, 400}, stacking);
  // With no window manager on the test server, the placement reported for the window is the plain
  // x11Desktop one.
  EXPECT_EQ(window.placement(), DesktopWallpaperWindow::Placement::x11Desktop);
  window.orderFrontRegardless();
  ASSERT_TRUE(spinUntil([&] { return viewable(window.gtkWindow()); }, 10));

  const Window x = xid(window.gtkWindow());
  // The window type must be exactly one atom, not merely include the desktop type.
  EXPECT_EQ(atomsProperty(x, "_NET_WM_WINDOW_TYPE"), std::vector<Atom>{atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
  const auto state = atomsProperty(x, "_NET_WM_STATE");
  for (const char* expected : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    EXPECT_NE(std::find(state.begin(), state.end(), atom(expected)), state.end()) << expected;
  }
  // Never "keep below", never "above".
  EXPECT_EQ(std::find(state.begin(), state.end(), atom("_NET_WM_STATE_BELOW")), state.end());
  EXPECT_EQ(std::find(state.begin(), state.end(), atom("_NET_WM_STATE_ABOVE")), state.end());
  EXPECT_FALSE(gtk_window_get_decorated(window.gtkWindow()));
  EXPECT_FALSE(gtk_window_get_accept_focus(window.gtkWindow()));
  EXPECT_FALSE(gtk_window_get_focus_on_map(window.gtkWindow()));
  // No window manager runs here: nothing would keep a managed window under the others.
  ASSERT_TRUE(stacking->choice().has_value());
  EXPECT_EQ(stacking->choice()->placement, DesktopPlacement::bottomOverrideRedirect);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(xdisplay(), x, &attributes));
  EXPECT_TRUE(attributes.override_redirect);
}

TEST_F(DesktopWallpaperWindowTest, CoversExactlyItsFrameAndFollowsNewFrames) {
  DesktopWallpaperWindow window(display(), ScreenFrame{100, 50, 500, 300}, stacking);
  window.orderFrontRegardless();
  ASSERT_TRUE(spinUntil([&] { return viewable(window.gtkWindow()); }, 10));
  // X reports x and y relative to the parent, so the origin is translated into root coordinates to
  // compare against the frame.
  auto geometry = [&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(xdisplay(), xid(window.gtkWindow()), &attributes);
    Window child = None;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(xdisplay(), xid(window.gtkWindow()), DefaultRootWindow(xdisplay()), 0, 0, &x, &y, &child);
    return std::vector<int>{x, y, attributes.width, attributes.height};
  };
  // The streamed message is only evaluated on failure, giving the last geometry seen.
  EXPECT_TRUE(spinUntil([&] { return geometry() == std::vector<int>{100, 50, 500, 300}; }, 10))
      << geometry()[0] << "," << geometry()[1] << " " << geometry()[2] << "x" << geometry()[3];

  window.setFrame(ScreenFrame{0, 0, 1280, 800});
  // frame() reports the new frame at once, while the server's geometry has to be waited for.
  EXPECT_EQ(window.frame(), (ScreenFrame{0, 0, 1280, 800}));
  EXPECT_TRUE(spinUntil([&] { return geometry() == std::vector<int>{0, 0, 1280, 800}; }, 10))
      << geometry()[0] << "," << geometry()[1] << " " << geometry()[2] << "x" << geometry()[3];
}

TEST_F(DesktopWallpaperWindowTest, StaysUnderOtherWindowsAndLetsClicksPassUntilItIsInteractive) {
  auto below = makeTarget(200, 200, 300, 200);
  ASSERT_TRUE(spinUntil([&] { return viewable(GTK_WINDOW(below->window)); }, 10));

  DesktopWallpaperWindow window(display(), ScreenFrame{0, 0, 1280, 800}, stacking);
  GtkWidget* content = gtk_event_box_new();
  // Sinking the floating reference makes the test an owner, so content outlives its removal at
  // setContent(nullptr) and can be checked, then unreferenced at the end.
  g_object_ref_sink(content);
  Target contentClicks;
  gtk_widget_add_events(content, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(content, "button-press-event", G_CALLBACK(countPress), &contentClicks);
  window.setContent(reinterpret_cast<PlatformView*>(content));
  window.orderFrontRegardless();
  ASSERT_TRUE(spinUntil([&] { return viewable(window.gtkWindow()); }, 10));

  const Window wallpaper = xid(window.gtkWindow());
  const Window other = xid(GTK_WINDOW(below->window));
  // Without a window manager a new window would cover everything; ours goes to the bottom.
  EXPECT_TRUE(spinUntil([&] { return stackingIndex(wallpaper) < stackingIndex(other); }, 10));
  // Zero input rectangles means an empty input shape, so the resting wallpaper takes no pointer
  // events.
  EXPECT_EQ(inputRectangleCount(wallpaper), 0);
  // Raised by someone else, it goes back.
  XRaiseWindow(xdisplay(), wallpaper);
  flush();
  EXPECT_TRUE(spinUntil([&] { return stackingIndex(wallpaper) < stackingIndex(other); }, 10));

  // The point is inside below's rectangle (200..500 by 200..400). The wallpaper covers the whole
  // screen, so the press reaches below only if the wallpaper lets it pass.
  click(300, 300);
  EXPECT_TRUE(spinUntil([&] { return below->presses == 1; }, 10));
  EXPECT_EQ(contentClicks.presses, 0);

  // Interactive: it takes the clicks on its own part of the screen and stays
  // under the other window.
  window.setInteractive(true);
  EXPECT_TRUE(gtk_window_get_accept_focus(window.gtkWindow()));
  flush();
  EXPECT_GT(inputRectangleCount(wallpaper), 0);
  // The point is outside below's rectangle, where only the now interactive wallpaper lies, so its
  // content gets the press.
  click(100, 100);
  EXPECT_TRUE(spinUntil([&] { return contentClicks.presses == 1; }, 10));
  // A second click inside below still reaches below, showing that being interactive did not raise
  // the wallpaper.
  click(300, 300);
  EXPECT_TRUE(spinUntil([&] { return below->presses == 2; }, 10));
  EXPECT_LT(stackingIndex(wallpaper), stackingIndex(other));
  EXPECT_EQ(contentClicks.presses, 1);

  // Resting again, clicks pass.
  window.setInteractive(false);
  flush();
  EXPECT_EQ(inputRectangleCount(wallpaper), 0);
  EXPECT_LT(stackingIndex(wallpaper), stackingIndex(other));

  window.setContent(nullptr);
  EXPECT_EQ(gtk_widget_get_parent(content), nullptr);
  g_object_unref(content);
  gtk_widget_destroy(below->window);
}

TEST_F(DesktopWallpaperWindowTest, BecomesKeyOnlyWhenInteractive) {
  DesktopWallpaperWindow window(display(), ScreenFrame{0, 0, 640, 400}, stacking);
  window.orderFrontRegardless();
  ASSERT_TRUE(spinUntil([&] { return viewable(window.gtkWindow()); }, 10));
  // makeKey is asked for while resting, and the window must not become active.
  window.makeKey();
  flush();
  EXPECT_FALSE(gtk_window_is_active(window.gtkWindow()));

  window.setInteractive(true);
  window.makeKey();
  EXPECT_TRUE(spinUntil([&] { return gtk_window_is_active(window.gtkWindow()); }, 10));

  // Leaving interaction gives the keyboard back, so keys stop reaching the page.
  window.setInteractive(false);
  EXPECT_TRUE(spinUntil([&] { return !gtk_window_is_active(window.gtkWindow()); }, 10));
  Window focused = None;
  int revertTo = 0;
  XGetInputFocus(xdisplay(), &focused, &revertTo);
  EXPECT_NE(focused, xid(window.gtkWindow()));
}

TEST_F(DesktopWallpaperWindowTest, LeavingInteractionGivesTheKeyboardBackToTheWindowThatHadIt) {
  // Runs the same scenario twice: once with the previously focused window kept, once with it
  // destroyed before focus is handed back.
  for (const bool closedMeanwhile : {false, true}) {
    SCOPED_TRACE(closedMeanwhile ? "that window closed meanwhile" : "that window still on screen");
    DesktopWallpaperWindow window(display(), ScreenFrame{0, 0, 640, 400}, stacking);
    window.orderFrontRegardless();
    // A bare Xlib window outside the wallpaper's 640×400 frame, standing in for another
    // application. GTK knows nothing of it.
    const Window application = XCreateSimpleWindow(xdisplay(), DefaultRootWindow(xdisplay()), 700, 100, 200, 200, 0, 0, 0);
    XMapRaised(xdisplay(), application);
    ASSERT_TRUE(spinUntil([&] { return viewable(window.gtkWindow()) && viewableXid(application); }, 10));
    // Focus is put on the other window before interaction starts, so that it is the window the
    // wallpaper must remember.
    XSetInputFocus(xdisplay(), application, RevertToPointerRoot, CurrentTime);

    window.setInteractive(true);
    window.makeKey();
    ASSERT_TRUE(spinUntil([&] { return focus() == xid(window.gtkWindow()); }, 10));
    if (closedMeanwhile) XDestroyWindow(xdisplay(), application);
    window.setInteractive(false);
    // Never the root: keys would then go to the wallpaper under the pointer.
    EXPECT_EQ(focus(), closedMeanwhile ? static_cast<Window>(PointerRoot) : application);
    if (!closedMeanwhile) XDestroyWindow(xdisplay(), application);
  }
}

TEST_F(DesktopWallpaperWindowTest, ClosingHidesAtOnceAndDestroysLaterWhileTheOwnerStillHoldsIt) {
  auto window = makeWindow(ScreenFrame{0, 0, 640, 400});
  window->orderFrontRegardless();
  ASSERT_TRUE(spinUntil([&] { return viewable(window->gtkWindow()); }, 10));
  GtkWindow* gtkWindow = window->gtkWindow();
  bool destroyed = false;
  // The unary plus turns the capture-less lambda into a plain function pointer that G_CALLBACK can
  // cast.
  g_signal_connect(gtkWindow, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);

  window->orderOut();
  window->close();
  EXPECT_TRUE(window->isClosed());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(gtkWindow)));
  // close() only hides synchronously. Destruction waits for a later main-loop pass.
  EXPECT_FALSE(destroyed);  // not inside the caller's turn
  ASSERT_TRUE(spinUntil([&] { return destroyed; }, 10));
  // Our reference keeps the object valid; calls after closing do nothing.
  EXPECT_TRUE(GTK_IS_WINDOW(window->gtkWindow()));
  window->orderFrontRegardless();
  window->setInteractive(true);
  window->makeKey();
  // None of the calls after close() showed the window again.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(gtkWindow)));
  // Releasing the wrapper drops its reference only after the destroy has already run.
  window.reset();
}

TEST_F(DesktopWallpaperWindowTest, RecognisesItsOwnWindows) {
  DesktopWallpaperWindow window(display(), ScreenFrame{0, 0, 100, 100}, stacking);
  // Never shown. It only has to be a GtkWindow that the wallpaper class did not create.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  EXPECT_TRUE(DesktopWallpaperWindow::isWallpaperWindow(window.gtkWindow()));
  EXPECT_FALSE(DesktopWallpaperWindow::isWallpaperWindow(GTK_WINDOW(other)));
  gtk_widget_destroy(other);
}

}  // namespace
}  // namespace orvelle
