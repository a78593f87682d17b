// The wallpaper window and the screen list on KDE's Wayland compositor, KWin
// 5.27, drawn into the test's X server: KWin describes its outputs with no
// make and no model and offers version 3 of the layer shell.

#include <gtest/gtest.h>

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Displays/DisplayIdentity.h"
#include "Displays/Linux/DesktopWallpaperWindow.h"
#include "Displays/Linux/GdkScreenSource.h"
#include "Platform/LogindSleepSignal.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/NestedKWin.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/VirtualDisplay.h"
#include "fixtures/X11DesktopScreen.h"

namespace orvelle {
namespace {

using testing::DBusTestBus;
using testing::NestedKWin;
using testing::runTool;
using testing::skipOrFailWithoutEnvironment;
using testing::spinUntil;
using testing::VirtualDisplay;
using testing::X11DesktopScreen;

constexpr int width = 1024;
constexpr int height = 768;
constexpr double deadline = 60;

// A widget that paints itself in one colour, standing in for the web view.
GtkWidget* solidWidget(unsigned long colour) {
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                     const auto rgb = static_cast<unsigned long>(GPOINTER_TO_SIZE(data));
                     cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                          (rgb & 0xFF) / 255.0);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   GSIZE_TO_POINTER(colour));
  return area;
}

// GTK connects once per process, so one compositor serves every test here.
class KWinWaylandDesktopWallpaperWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const auto missing = NestedKWin::missingTools(); !missing.empty()) {
      skipReason() = "not installed: " + missing + " (scripts/setup installs kwin-wayland)";
      return;
    }
    display = new VirtualDisplay(width, height);
    buses = new DBusTestBus();
    if (!display->isRunning() || !buses->isRunning()) {
      skipReason() = "no X server or bus for the compositor";
      return;
    }
    compositor = new NestedKWin(display->name(), width, height, {});
    if (!compositor->isRunning()) {
      skipReason() = "kwin_wayland cannot run here: " + compositor->failure();
      return;
    }
    screen = new X11DesktopScreen(display->name(), width, height);
    for (const auto& [name, value] : compositor->clientEnvironment()) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("KDE_SESSION_VERSION");
    unsetenv("SWAYSOCK");
    gtkStarted = gtk_init_check(nullptr, nullptr);
  }

  static void TearDownTestSuite() {
    // GTK ends the process when its compositor goes away while the main loop
    // runs: whatever still iterates it (the buses waiting for their daemons)
    // goes first, and nothing iterates it after the compositor is gone.
    delete screen;
    delete buses;
    delete compositor;
    delete display;
  }

  void SetUp() override {
    if (!skipReason().empty()) return skipOrFailWithoutEnvironment(skipReason());
    ASSERT_TRUE(gtkStarted) << "GTK could not connect to KWin";
    ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
  }

  static std::string& skipReason() {
    static std::string reason;
    return reason;
  }

  static std::unique_ptr<DesktopWallpaperWindow> showWallpaper(unsigned long colour) {
    auto window = std::make_unique<DesktopWallpaperWindow>(gdk_display_get_default(), ScreenFrame{0, 0, width, height});
    window->setContent(reinterpret_cast<PlatformView*>(solidWidget(colour)));
    window->orderFrontRegardless();
    return window;
  }

  // Waits until the point shows `colour` for a while.
  static bool showsAt(int x, int y, unsigned long colour) {
    int steady = 0;
    return spinUntil(
        [&] {
          steady = screen->pixel(x, y) == colour ? steady + 1 : 0;
          return steady >= 20;
        },
        deadline);
  }

  static std::map<std::string, std::string> x11() { return {{"DISPLAY", display->name()}}; }

  LogindSleepSignal sleepSignal;
  static VirtualDisplay* display;
  static DBusTestBus* buses;
  static NestedKWin* compositor;
  static X11DesktopScreen* screen;
  static bool gtkStarted;
};

VirtualDisplay* KWinWaylandDesktopWallpaperWindowTest::display = nullptr;
DBusTestBus* KWinWaylandDesktopWallpaperWindowTest::buses = nullptr;
NestedKWin* KWinWaylandDesktopWallpaperWindowTest::compositor = nullptr;
X11DesktopScreen* KWinWaylandDesktopWallpaperWindowTest::screen = nullptr;
bool KWinWaylandDesktopWallpaperWindowTest::gtkStarted = false;

// KWin describes its output with neither make nor model: the connector name
// alone must tell it, or the display gets no wallpaper at all.
TEST_F(KWinWaylandDesktopWallpaperWindowTest, KnowsAnOutputWithoutMakeOrModelByItsConnectorName) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  ASSERT_EQ(gdk_display_get_n_monitors(gdkDisplay), 1);
  GdkMonitor* monitor = gdk_display_get_monitor(gdkDisplay, 0);
  const char* make = gdk_monitor_get_manufacturer(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  EXPECT_TRUE(!make || !*make) << make;
  EXPECT_TRUE(!model || !*model) << model;

  GdkScreenSource source(gdkDisplay, sleepSignal);
  const auto screens = source.screens();
  ASSERT_EQ(screens.size(), 1u);
  ASSERT_TRUE(screens[0].identifier.has_value()) << "no identifier for " << screens[0].name;
  EXPECT_EQ(screens[0].name, "X11-0");
  EXPECT_EQ(*screens[0].identifier, displayIdentifierFor(std::nullopt, "X11-0", false));
  EXPECT_EQ(screens[0].frame, (ScreenFrame{0, 0, width, height}));
  // The same output gives the same identifier when asked again.
  EXPECT_EQ(GdkScreenSource(gdkDisplay, sleepSignal).screens(), screens);
}

TEST_F(KWinWaylandDesktopWallpaperWindowTest, ChoosesTheBottomLayerAndTheOnlyKeyboardModeVersionThreeHas) {
  EXPECT_EQ(DesktopWallpaperWindow::placementFor(gdk_display_get_default()), DesktopWallpaperWindow::Placement::layerShell);
  EXPECT_EQ(DesktopWallpaperWindow::layerPlacementForThisSession(),
            (LayerPlacement{ShellLayer::bottom, ShellLayer::bottom, LayerKeyboard::exclusive}));
}

// Interacting on KWin: the wallpaper takes the keyboard when clicked, and a
// click into an application takes it away again, while every application
// window stays above the wallpaper.
TEST_F(KWinWaylandDesktopWallpaperWindowTest, InteractingTakesTheKeyboardOnAClickAndGivesItUpToAnApplication) {
  constexpr unsigned long wallpaperColour = 0xC8147E;
  constexpr unsigned long applicationColour = 0x1E64D2;
  auto wallpaper = showWallpaper(wallpaperColour);
  ASSERT_TRUE(showsAt(width / 2, height / 2, wallpaperColour)) << screen->centreDescription() << "\n" << compositor->log();

  // A small application window; KWin puts it in the middle.
  GtkWidget* application = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(application), "application");
  gtk_window_set_default_size(GTK_WINDOW(application), 300, 200);
  gtk_container_add(GTK_CONTAINER(application), solidWidget(applicationColour));
  gtk_widget_show_all(application);
  ASSERT_TRUE(showsAt(width / 2, height / 2, applicationColour)) << screen->centreDescription();
  ASSERT_TRUE(showsAt(40, 40, wallpaperColour)) << std::hex << screen->pixel(40, 40);

  std::string typed;
  g_signal_connect(wallpaper->gtkWindow(), "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     if (event->string) *static_cast<std::string*>(data) += event->string;
                     return FALSE;
                   }),
                   &typed);
  wallpaper->setInteractive(true);
  wallpaper->makeKey();
  EXPECT_TRUE(showsAt(width / 2, height / 2, applicationColour)) << "the interactive wallpaper rose over the application";

  // A click on the wallpaper gives it the keyboard.
  EXPECT_TRUE(spinUntil(
      [&] {
        runTool({"xdotool", "mousemove", "40", "40", "click", "1"}, x11());
        runTool({"xdotool", "type", "k"}, x11());
        return spinUntil([&] { return typed.find('k') != std::string::npos; }, 1);
      },
      deadline))
      << "typed: " << typed << "\n" << compositor->log();
  EXPECT_TRUE(gtk_window_is_active(wallpaper->gtkWindow()));
  EXPECT_TRUE(showsAt(width / 2, height / 2, applicationColour)) << "the click lifted the wallpaper over the application";

  // A click into the application takes the keyboard away from it.
  ASSERT_TRUE(runTool({"xdotool", "mousemove", std::to_string(width / 2), std::to_string(height / 2), "click", "1"}, x11()));
  EXPECT_TRUE(spinUntil([&] { return !gtk_window_is_active(wallpaper->gtkWindow()); }, deadline))
      << "the wallpaper kept the keyboard after a click into an application";
  EXPECT_TRUE(spinUntil([&] { return gtk_window_is_active(GTK_WINDOW(application)); }, deadline));

  // Resting again, it takes no key and no click.
  wallpaper->setInteractive(false);
  typed.clear();
  ASSERT_TRUE(runTool({"xdotool", "mousemove", "40", "40", "click", "1"}, x11()));
  ASSERT_TRUE(runTool({"xdotool", "type", "z"}, x11()));
  testing::settleDisplay();
  EXPECT_EQ(typed.find('z'), std::string::npos) << "typed: " << typed;
  EXPECT_FALSE(gtk_window_is_active(wallpaper->gtkWindow()));

  gtk_widget_destroy(application);
  EXPECT_TRUE(showsAt(width / 2, height / 2, wallpaperColour)) << screen->centreDescription();
  wallpaper->close();
}

}  // namespace
}  // namespace orvelle
