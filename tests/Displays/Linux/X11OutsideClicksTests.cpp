// gtest before X11: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "Displays/Linux/X11OutsideClicks.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"
#include "fixtures/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <cstdlib>
#include <string>

namespace orvelle {
namespace {

using testing::ChildProcess;
using testing::spinUntil;
using testing::VirtualDisplay;

// No window manager runs on this server: the keyboard moves only when
// someone sets it, so every move seen is the watcher's.
class X11OutsideClicksTest : public ::testing::Test {
 protected:
  // Starts one virtual X server for the whole suite and points DISPLAY and GDK's backend at it
  // before GTK starts, so the GDK display handed to the watcher and the xdotool children all reach
  // the same server.
  static void SetUpTestSuite() {
    server = new VirtualDisplay(1280, 800);
    ASSERT_TRUE(server->isRunning());
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  // The server outlives every test of the suite; the pointer is reset so nothing afterwards
  // reaches a deleted server.
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  // Runs even when a test stopped at a failed assertion, so the next test starts on a screen with
  // none of these windows.
  void TearDown() override { closeWindows(); }

  // XSync waits until the server has handled every destroy, so the next case never meets a window
  // of the last one.
  void closeWindows() {
    for (Window window : windows_) XDestroyWindow(xdisplay(), window);
    windows_.clear();
    XSync(xdisplay(), False);
  }

  static Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
  static Window root() { return DefaultRootWindow(xdisplay()); }

  // Asks the server which window holds the keyboard focus; the revert mode it also reports is
  // dropped.
  static Window focus() {
    Window focused = None;
    int revertTo = 0;
    XGetInputFocus(xdisplay(), &focused, &revertTo);
    return focused;
  }

  // A mapped top-level window; `refusesInput` sets WM_HINTS input false.
  Window show(int x, int y, bool overrideRedirect = false, bool refusesInput = false) {
    // Every window is 200x200, so one placed at (100,100) spans 100..300 and a click at (200,200)
    // lands in it; ours at (600,400) spans 600..800 by 400..600 and takes the click at (700,500).
    XSetWindowAttributes attributes{};
    attributes.override_redirect = overrideRedirect;
    attributes.background_pixel = 0x808080;
    const Window window = XCreateWindow(xdisplay(), root(), x, y, 200, 200, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // With InputHint set and input False, WM_HINTS says the window does not take the keyboard.
    if (refusesInput) {
      XWMHints hints{};
      hints.flags = InputHint;
      hints.input = False;
      XSetWMHints(xdisplay(), window, &hints);
    }
    // Raised on mapping, so a later window wins where two overlap; keeping it in windows_ lets
    // closeWindows destroy it.
    XMapRaised(xdisplay(), window);
    windows_.push_back(window);
    return window;
  }

  // An application's window inside an override-redirect frame, as i3 draws them.
  Window showFramed(int x, int y) {
    // The frame comes from show, so it is tracked and destroyed with its child client.
    const Window frame = show(x, y, true);
    // The client starts 20 pixels below the frame's top: in a frame at (100,100) it covers y
    // 120..300, so the click at (200,200) hits the client and not the frame.
    const Window client = XCreateSimpleWindow(xdisplay(), frame, 0, 20, 200, 180, 0, 0, 0x1E64D2);
    // WM_STATE in NormalState is how ICCCM marks a client's own window; the framed case expects
    // the focus on this child rather than on its frame.
    const long state[2] = {NormalState, None};
    const Atom wmState = XInternAtom(xdisplay(), "WM_STATE", False);
    XChangeProperty(xdisplay(), client, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XMapWindow(xdisplay(), client);
    return client;
  }

  // A failed attribute query counts as not viewable, as does any window or ancestor still
  // unmapped.
  static bool viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(xdisplay(), window, &attributes) && attributes.map_state == IsViewable;
  }

  // xdotool moves the pointer and presses button 1 on the test server; anything but a clean exit 0
  // within the wait fails the calling test.
  static void click(int x, int y) {
    ChildProcess xdotool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                         {{"DISPLAY", server->name()}});
    auto status = xdotool.waitForExit(20);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "xdotool failed";
  }

  // Clicks and waits until the watcher has judged the press.
  static void clickHeard(X11OutsideClicks& clicks, int x, int y) {
    // The count is read before the click so the wait is for this press and not an earlier one; the
    // XSync after it flushes this connection before the test reads the focus.
    const int before = clicks.pressesJudged();
    ASSERT_NO_FATAL_FAILURE(click(x, y));
    ASSERT_TRUE(spinUntil([&] { return clicks.pressesJudged() > before; }, 20)) << "the press was never heard";
    XSync(xdisplay(), False);
  }

  static VirtualDisplay* server;
  std::vector<Window> windows_;
};

// Set in SetUpTestSuite and cleared in TearDownTestSuite.
VirtualDisplay* X11OutsideClicksTest::server = nullptr;

TEST_F(X11OutsideClicksTest, AClickElsewhereMovesTheKeyboardTheWayAClickToFocusWindowManagerWould) {
  enum class Expected { clicked, clickedClient, pointerRoot, stays };
  struct Case {
    const char* name;
    bool overrideRedirect;
    bool refusesInput;
    bool framed;
    Expected expected;
  };
  // Each case shows ours at (600,400) and another window at (100,100), gives ours the focus, then
  // clicks at (200,200) in the other window, or at (700,500) in ours for the last case.
  const Case cases[] = {
      {"an ordinary window gets the keyboard", false, false, false, Expected::clicked},
      {"a window inside an override-redirect frame gets it (i3)", true, false, true, Expected::clickedClient},
      {"a panel that refuses input takes it from us all the same", false, true, false, Expected::pointerRoot},
      {"a menu or popup holds the pointer itself and is left alone", true, false, false, Expected::stays},
      {"our own window keeps it", false, false, false, Expected::stays},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const Window ours = show(600, 400);
    Window clicked = None;
    Window client = None;
    if (each.framed) {
      client = showFramed(100, 100);
      clicked = windows_.back();
    } else {
      clicked = show(100, 100, each.overrideRedirect, each.refusesInput);
    }
    // Only the case with this name clicks inside our own window; the name string is what tells it
    // apart.
    const bool clickOurs = std::string(each.name) == "our own window keeps it";
    // The predicate is how the watcher learns which top-level is ours: only the window made at
    // (600,400).
    X11OutsideClicks clicks(gdk_display_get_default(), [&](unsigned long topLevel) { return topLevel == ours; });
    // Focus can only be set on a viewable window, and a click must land on mapped ones.
    ASSERT_TRUE(spinUntil([&] { return viewable(ours) && viewable(clicked); }, 10));
    // RevertToPointerRoot: should ours vanish, focus falls back to PointerRoot.
    XSetInputFocus(xdisplay(), ours, RevertToPointerRoot, CurrentTime);
    ASSERT_EQ(focus(), ours);

    clicks.setWatching(true);
    ASSERT_TRUE(clicks.isWatching());
    ASSERT_NO_FATAL_FAILURE(clickOurs ? clickHeard(clicks, 700, 500) : clickHeard(clicks, 200, 200));
    switch (each.expected) {
      case Expected::clicked: EXPECT_EQ(focus(), clicked); break;
      case Expected::clickedClient: EXPECT_EQ(focus(), client); break;
      // The panel refuses input, so it cannot get the focus, yet ours loses it and the focus goes
      // to PointerRoot.
      case Expected::pointerRoot: EXPECT_EQ(focus(), static_cast<Window>(PointerRoot)); break;
      case Expected::stays: EXPECT_EQ(focus(), ours); break;
    }
    // Destroying this case's windows keeps the next case's stacking and clicks apart from them.
    closeWindows();
  }
}

TEST_F(X11OutsideClicksTest, HearsNothingOnceItStopsWatching) {
  const Window ours = show(600, 400);
  const Window other = show(100, 100);
  X11OutsideClicks clicks(gdk_display_get_default(), [&](unsigned long topLevel) { return topLevel == ours; });
  ASSERT_TRUE(spinUntil([&] { return viewable(ours) && viewable(other); }, 10));
  XSetInputFocus(xdisplay(), ours, RevertToPointerRoot, CurrentTime);

  // Turned on and off at once, the click at (200,200) happens while not watching; a count of
  // exactly 1 after the heard click at (700,500) shows the first press was never judged, and a
  // click on ours leaves the focus there.
  clicks.setWatching(true);
  clicks.setWatching(false);
  EXPECT_FALSE(clicks.isWatching());
  ASSERT_NO_FATAL_FAILURE(click(200, 200));
  // Watching again opens a fresh connection: the press made while not
  // watching never reaches it, the next one does.
  clicks.setWatching(true);
  ASSERT_NO_FATAL_FAILURE(clickHeard(clicks, 700, 500));
  EXPECT_EQ(clicks.pressesJudged(), 1);
  EXPECT_EQ(focus(), ours);
}

}  // namespace
}  // namespace orvelle
