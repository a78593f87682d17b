// Interaction mode on a private X server: real wallpaper windows, real key
// presses through XTEST (xdotool) and real focus changes made by another X
// client.

// gtest before X11: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "Displays/Linux/DesktopWallpaperWindow.h"
#include "Playback/Linux/GtkApplicationInteraction.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"
#include "fixtures/VirtualDisplay.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace orvelle {
namespace {

using testing::ChildProcess;
using testing::settleDisplay;
using testing::spinUntil;
using testing::VirtualDisplay;

constexpr double deadline = 20;

// What reached a widget inside a wallpaper window.
struct KeyLog {
  std::vector<guint> presses;
  std::vector<guint> releases;

  [[nodiscard]] bool pressed(guint keyval) const { return std::find(presses.begin(), presses.end(), keyval) != presses.end(); }
  [[nodiscard]] bool released(guint keyval) const {
    return std::find(releases.begin(), releases.end(), keyval) != releases.end();
  }
};

gboolean recordPress(GtkWidget*, GdkEventKey* event, gpointer log) {
  static_cast<KeyLog*>(log)->presses.push_back(event->keyval);
  return FALSE;
}

gboolean recordRelease(GtkWidget*, GdkEventKey* event, gpointer log) {
  static_cast<KeyLog*>(log)->releases.push_back(event->keyval);
  return FALSE;
}

// One interactive wallpaper window whose content is a text entry holding the
// window's focus, as a page would.
struct WallpaperWithEntry {
  explicit WallpaperWithEntry(const ScreenFrame& frame) : window(gdk_display_get_default(), frame) {
    entry = gtk_entry_new();
    g_signal_connect(entry, "key-press-event", G_CALLBACK(recordPress), &keys);
    g_signal_connect(entry, "key-release-event", G_CALLBACK(recordRelease), &keys);
    window.setContent(reinterpret_cast<PlatformView*>(entry));
    gtk_widget_grab_focus(entry);
    window.setInteractive(true);
    window.orderFrontRegardless();
  }
  ~WallpaperWithEntry() {
    // The entry goes with the window; stop recording into this object first.
    g_signal_handlers_disconnect_by_data(entry, &keys);
  }

  [[nodiscard]] GtkWindow* gtkWindow() const { return window.gtkWindow(); }
  [[nodiscard]] bool isActive() const { return gtk_window_is_active(gtkWindow()); }
  [[nodiscard]] std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry)); }

  DesktopWallpaperWindow window;
  GtkWidget* entry = nullptr;
  KeyLog keys;
};

// Each test executable gets an X server of its own, so the keyboard focus is
// not disturbed by other tests' windows. Another X client owns a plain window
// that stands for "another application".
class GtkApplicationInteractionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new VirtualDisplay(1280, 800);
    ASSERT_TRUE(server->isRunning());
    setenv("DISPLAY", server->name().c_str(), 1);
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    other = XOpenDisplay(server->name().c_str());
    ASSERT_NE(other, nullptr);
    otherWindow = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 200, 200, 0, 0, 0);
    XMapWindow(other, otherWindow);
    XSync(other, False);
    ASSERT_TRUE(spinUntil(
        [] {
          XWindowAttributes attributes{};
          return XGetWindowAttributes(other, otherWindow, &attributes) && attributes.map_state == IsViewable;
        },
        deadline));
  }
  static void TearDownTestSuite() {
    if (other) XCloseDisplay(other);
    other = nullptr;
    // Nothing dispatches GTK's connection after the last test, so the server
    // can go now: killed and reaped here rather than left to init.
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    // Every test starts with the other application holding the keyboard, so
    // no window of ours is focused by the pointer's position alone.
    focusOtherApplication();
  }

  static void focusOtherApplication() {
    XSetInputFocus(other, otherWindow, RevertToPointerRoot, CurrentTime);
    XSync(other, False);
  }

  // The other client moves the keyboard focus to one of our windows, as a
  // window manager would on a click.
  static void focusFromOutside(GtkWindow* window) {
    XSetInputFocus(other, gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))), RevertToPointerRoot,
                   CurrentTime);
    XSync(other, False);
  }

  static Window focusedWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(other, &focus, &revert);
    return focus;
  }

  static bool viewable(GtkWindow* window) {
    if (!gtk_widget_get_realized(GTK_WIDGET(window))) return false;
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))), &attributes)) {
      return false;
    }
    return attributes.map_state == IsViewable;
  }

  static void waitUntilShown(const WallpaperWithEntry& wallpaper) {
    ASSERT_TRUE(spinUntil([&] { return viewable(wallpaper.gtkWindow()); }, deadline));
  }

  // Shown, then given the keyboard focus from outside as a click would give it.
  static void showFocused(const WallpaperWithEntry& wallpaper) {
    ASSERT_NO_FATAL_FAILURE(waitUntilShown(wallpaper));
    focusFromOutside(wallpaper.gtkWindow());
    ASSERT_TRUE(spinUntil([&] { return wallpaper.isActive(); }, deadline));
  }

  // Key presses and releases through XTEST, to whichever window has the focus.
  static void typeKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"xdotool", "key"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    ChildProcess xdotool(arguments, {{"DISPLAY", server->name()}});
    auto status = xdotool.waitForExit(deadline);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "xdotool failed";
  }

  // Types "a" after `keys` and waits until the widget has seen its release:
  // the server delivers in order, so everything before it has been handled.
  static void typeThenMarker(const std::vector<std::string>& keys, WallpaperWithEntry& wallpaper) {
    auto withMarker = keys;
    withMarker.push_back("a");
    typeKeys(withMarker);
    ASSERT_TRUE(spinUntil([&] { return wallpaper.keys.released(GDK_KEY_a); }, deadline))
        << "the marker key never reached the wallpaper window";
    settleDisplay();
  }

  static VirtualDisplay* server;
  static Display* other;
  static Window otherWindow;
};

VirtualDisplay* GtkApplicationInteractionTest::server = nullptr;
Display* GtkApplicationInteractionTest::other = nullptr;
Window GtkApplicationInteractionTest::otherWindow = 0;

TEST_F(GtkApplicationInteractionTest, ActivateApplicationGivesTheFirstInteractiveWallpaperWindowTheKeyboard) {
  WallpaperWithEntry first(ScreenFrame{0, 0, 640, 800});
  WallpaperWithEntry second(ScreenFrame{640, 0, 640, 800});
  waitUntilShown(first);
  waitUntilShown(second);
  settleDisplay();
  ASSERT_FALSE(GtkApplicationInteraction::applicationIsActive());

  GtkApplicationInteraction interaction(&DesktopWallpaperWindow::isWallpaperWindow);
  interaction.activateApplication();
  // On a later pass, once interaction mode has switched the windows.
  EXPECT_EQ(focusedWindow(), otherWindow);

  ASSERT_TRUE(spinUntil([&] { return first.isActive(); }, deadline));
  EXPECT_FALSE(second.isActive());
  EXPECT_EQ(focusedWindow(), gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(first.gtkWindow()))));
  EXPECT_TRUE(GtkApplicationInteraction::applicationIsActive());

  // Keys now reach the page.
  typeKeys({"a"});
  EXPECT_TRUE(spinUntil([&] { return first.text() == "a"; }, deadline));
}

TEST_F(GtkApplicationInteractionTest, ActivateApplicationKeepsTheWallpaperWindowThatAlreadyHasTheKeyboard) {
  WallpaperWithEntry first(ScreenFrame{0, 0, 640, 800});
  WallpaperWithEntry second(ScreenFrame{640, 0, 640, 800});
  waitUntilShown(first);
  waitUntilShown(second);
  focusFromOutside(second.gtkWindow());
  ASSERT_TRUE(spinUntil([&] { return second.isActive(); }, deadline));

  GtkApplicationInteraction interaction(&DesktopWallpaperWindow::isWallpaperWindow);
  interaction.activateApplication();
  typeThenMarker({}, second);

  EXPECT_TRUE(second.isActive());
  EXPECT_FALSE(first.isActive());
  EXPECT_TRUE(first.keys.presses.empty());
}

TEST_F(GtkApplicationInteractionTest, ActivateApplicationLeavesWallpaperWindowsThatTakeNoInputAlone) {
  WallpaperWithEntry wallpaper(ScreenFrame{0, 0, 1280, 800});
  wallpaper.window.setInteractive(false);
  waitUntilShown(wallpaper);

  GtkApplicationInteraction interaction(&DesktopWallpaperWindow::isWallpaperWindow);
  interaction.activateApplication();
  settleDisplay();

  EXPECT_FALSE(wallpaper.isActive());
  EXPECT_EQ(focusedWindow(), otherWindow);
}

// The coordinator ends both registrations from inside the Escape report; the
// key's release then comes after the monitor is gone and must still be held back.
TEST_F(GtkApplicationInteractionTest, EscapeIsSwallowedPressAndReleaseAndReportedOnce) {
  struct Case {
    const char* name;
    bool callbackEndsRegistrations;
  };
  for (const Case& c : {Case{"registrations kept", false}, Case{"registrations ended by the report", true}}) {
    SCOPED_TRACE(c.name);
    WallpaperWithEntry wallpaper(ScreenFrame{0, 0, 1280, 800});
    ASSERT_NO_FATAL_FAILURE(showFocused(wallpaper));

    GtkApplicationInteraction interaction(&DesktopWallpaperWindow::isWallpaperWindow);
    int escapes = 0;
    int deactivations = 0;
    Subscription escapeMonitor;
    Subscription deactivationObserver = interaction.observeApplicationDeactivation([&] { ++deactivations; });
    escapeMonitor = interaction.monitorEscapeKey([&] {
      ++escapes;
      if (c.callbackEndsRegistrations) {
        escapeMonitor.reset();
        deactivationObserver.reset();
      }
    });
    ASSERT_TRUE(escapeMonitor.isActive());

    typeThenMarker({"Escape"}, wallpaper);

    EXPECT_EQ(escapes, 1);
    EXPECT_FALSE(wallpaper.keys.pressed(GDK_KEY_Escape));
    EXPECT_FALSE(wallpaper.keys.released(GDK_KEY_Escape));
    // Every other key goes on unchanged, press and release.
    EXPECT_TRUE(wallpaper.keys.pressed(GDK_KEY_a));
    EXPECT_EQ(wallpaper.text(), "a");
    EXPECT_EQ(deactivations, 0);
  }
}

// Holding Escape makes the server repeat the press; the repeats belong to the
// swallowed press, also after the report ended the monitor.
TEST_F(GtkApplicationInteractionTest, TheRepeatsOfAHeldEscapeAreSwallowedWithIt) {
  WallpaperWithEntry wallpaper(ScreenFrame{0, 0, 1280, 800});
  ASSERT_NO_FATAL_FAILURE(showFocused(wallpaper));
  const std::vector<std::string> holdEscape{"keydown", "Escape", "sleep", "1.2", "keyup", "Escape", "key", "a"};

  // Without a monitor the page sees the repeats: the server does repeat.
  {
    ChildProcess xdotool([&] {
      std::vector<std::string> arguments{"xdotool"};
      arguments.insert(arguments.end(), holdEscape.begin(), holdEscape.end());
      return arguments;
    }(), {{"DISPLAY", server->name()}});
    ASSERT_TRUE(spinUntil([&] { return wallpaper.keys.released(GDK_KEY_a); }, deadline));
    settleDisplay();
    ASSERT_GT(std::count(wallpaper.keys.presses.begin(), wallpaper.keys.presses.end(), GDK_KEY_Escape), 1);
  }

  GtkApplicationInteraction interaction(&DesktopWallpaperWindow::isWallpaperWindow);
  int escapes = 0;
  Subscription monitor;
  monitor = interaction.monitorEscapeKey([&] {
    ++escapes;
    monitor.reset();
  });
  wallpaper.keys = {};
  ChildProcess xdotool([&] {
    std::vector<std::string> arguments{"xdotool"};
    arguments.insert(arguments.end(), holdEscape.begin(), holdEscape.end());
    return arguments;
  }(), {{"DISPLAY", server->name()}});
  ASSERT_TRUE(spinUntil([&] { return wallpaper.keys.released(GDK_KEY_a); }, deadline));
  settleDisplay();

  EXPECT_EQ(escapes, 1);
  EXPECT_FALSE(wallpaper.keys.pressed(GDK_KEY_Escape));
  EXPECT_FALSE(wallpaper.keys.released(GDK_KEY_Escape));

  // The next Escape, with no monitor, is the page's again.
  typeThenMarker({"Escape"}, wallpaper);
  EXPECT_TRUE(wallpaper.keys.pressed(GDK_KEY_Escape));
  EXPECT_TRUE(wallpaper.keys.released(GDK_KEY_Escape));
}

TEST_F(GtkApplicationInteractionTest, EscapeReachesThePageWhileNoMonitorLives) {
  WallpaperWithEntry wallpaper(ScreenFrame{0, 0, 1280, 800});
  ASSERT_NO_FATAL_FAILURE(showFocused(wallpaper));

  auto interaction = std::make_unique<GtkApplicationInteraction>(&DesktopWallpaperWindow::isWallpaperWindow);
  int escapes = 0;

  // Before any registration.
  typeThenMarker({"Escape"}, wallpaper);
  EXPECT_TRUE(wallpaper.keys.pressed(GDK_KEY_Escape));
  EXPECT_TRUE(wallpaper.keys.released(GDK_KEY_Escape));

  // After the token is gone.
  Subscription monitor = interaction->monitorEscapeKey([&] { ++escapes; });
  monitor.reset();
  wallpaper.keys = {};
  typeThenMarker({"Escape"}, wallpaper);
  EXPECT_TRUE(wallpaper.keys.pressed(GDK_KEY_Escape));
  EXPECT_TRUE(wallpaper.keys.released(GDK_KEY_Escape));

  // After the adapter is gone, with a token outliving it.
  Subscription outliving = interaction->monitorEscapeKey([&] { ++escapes; });
  interaction.reset();
  wallpaper.keys = {};
  typeThenMarker({"Escape"}, wallpaper);
  EXPECT_TRUE(wallpaper.keys.pressed(GDK_KEY_Escape));
  EXPECT_TRUE(wallpaper.keys.released(GDK_KEY_Escape));
  outliving.reset();

  EXPECT_EQ(escapes, 0);
}

TEST_F(GtkApplicationInteractionTest, LeavingAllOurWindowsIsOneDeactivationAndMovingBetweenThemIsNone) {
  WallpaperWithEntry first(ScreenFrame{0, 0, 640, 800});
  WallpaperWithEntry second(ScreenFrame{640, 0, 640, 800});
  waitUntilShown(first);
  waitUntilShown(second);

  GtkApplicationInteraction interaction(&DesktopWallpaperWindow::isWallpaperWindow);
  int deactivations = 0;
  Subscription observer = interaction.observeApplicationDeactivation([&] { ++deactivations; });
  // Interaction mode registers before its window has the keyboard.
  interaction.activateApplication();
  ASSERT_TRUE(spinUntil([&] { return first.isActive(); }, deadline));
  settleDisplay();
  EXPECT_EQ(deactivations, 0);

  // Between our own windows: no deactivation.
  focusFromOutside(second.gtkWindow());
  ASSERT_TRUE(spinUntil([&] { return second.isActive() && !first.isActive(); }, deadline));
  typeThenMarker({}, second);
  EXPECT_EQ(deactivations, 0);

  // To another application: one report.
  focusOtherApplication();
  ASSERT_TRUE(spinUntil([&] { return deactivations > 0; }, deadline));
  settleDisplay();
  EXPECT_EQ(deactivations, 1);
  EXPECT_FALSE(GtkApplicationInteraction::applicationIsActive());

  // Back and away again: once per change.
  focusFromOutside(first.gtkWindow());
  ASSERT_TRUE(spinUntil([&] { return first.isActive(); }, deadline));
  settleDisplay();
  EXPECT_EQ(deactivations, 1);
  focusOtherApplication();
  ASSERT_TRUE(spinUntil([&] { return deactivations > 1; }, deadline));
  settleDisplay();
  EXPECT_EQ(deactivations, 2);

  // Nothing once the token is gone.
  observer.reset();
  focusFromOutside(first.gtkWindow());
  ASSERT_TRUE(spinUntil([&] { return first.isActive(); }, deadline));
  focusOtherApplication();
  ASSERT_TRUE(spinUntil([&] { return !first.isActive(); }, deadline));
  settleDisplay();
  EXPECT_EQ(deactivations, 2);
}

// Another client's keyboard grab (a window manager's, for a moment while keys
// are typed) takes GTK's focus but not the server's: no deactivation, and a
// real move to another application during a grab is still one.
TEST_F(GtkApplicationInteractionTest, AnotherClientsKeyboardGrabIsNoDeactivation) {
  WallpaperWithEntry wallpaper(ScreenFrame{0, 0, 1280, 800});
  waitUntilShown(wallpaper);
  GtkApplicationInteraction interaction(&DesktopWallpaperWindow::isWallpaperWindow);
  int deactivations = 0;
  Subscription observer = interaction.observeApplicationDeactivation([&] { ++deactivations; });
  interaction.activateApplication();
  ASSERT_TRUE(spinUntil([&] { return wallpaper.isActive(); }, deadline));
  settleDisplay();

  ASSERT_EQ(XGrabKeyboard(other, otherWindow, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  XSync(other, False);
  ASSERT_TRUE(spinUntil([&] { return !wallpaper.isActive(); }, deadline)) << "GTK did not see the grab";
  settleDisplay();
  EXPECT_EQ(deactivations, 0);
  XUngrabKeyboard(other, CurrentTime);
  XSync(other, False);
  ASSERT_TRUE(spinUntil([&] { return wallpaper.isActive(); }, deadline));
  settleDisplay();
  EXPECT_EQ(deactivations, 0);

  // The focus moved to another application while a grab hides the move from GTK.
  ASSERT_EQ(XGrabKeyboard(other, otherWindow, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  XSync(other, False);
  ASSERT_TRUE(spinUntil([&] { return !wallpaper.isActive(); }, deadline)) << "GTK did not see the grab";
  focusOtherApplication();
  ASSERT_TRUE(spinUntil([&] { return deactivations > 0; }, deadline));
  XUngrabKeyboard(other, CurrentTime);
  XSync(other, False);
  settleDisplay();
  EXPECT_EQ(deactivations, 1);
}

// A report may end every registration, its own included, and the adapter
// tells no one after that.
TEST_F(GtkApplicationInteractionTest, ADeactivationReportMayEndAllRegistrations) {
  WallpaperWithEntry wallpaper(ScreenFrame{0, 0, 1280, 800});
  ASSERT_NO_FATAL_FAILURE(showFocused(wallpaper));

  GtkApplicationInteraction interaction(&DesktopWallpaperWindow::isWallpaperWindow);
  int firstReports = 0;
  int secondReports = 0;
  int escapes = 0;
  Subscription escapeMonitor = interaction.monitorEscapeKey([&] { ++escapes; });
  Subscription second;
  Subscription first = interaction.observeApplicationDeactivation([&] {
    ++firstReports;
    first.reset();
    second.reset();
    escapeMonitor.reset();
  });
  second = interaction.observeApplicationDeactivation([&] { ++secondReports; });

  focusOtherApplication();
  ASSERT_TRUE(spinUntil([&] { return firstReports > 0; }, deadline));
  settleDisplay();
  EXPECT_EQ(firstReports, 1);
  EXPECT_EQ(secondReports, 0);

  // With every registration gone, Escape reaches the page again.
  focusFromOutside(wallpaper.gtkWindow());
  ASSERT_TRUE(spinUntil([&] { return wallpaper.isActive(); }, deadline));
  typeThenMarker({"Escape"}, wallpaper);
  EXPECT_TRUE(wallpaper.keys.pressed(GDK_KEY_Escape));
  EXPECT_EQ(escapes, 0);
}

}  // namespace
}  // namespace orvelle
