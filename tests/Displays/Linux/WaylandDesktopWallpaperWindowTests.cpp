/*
 * Drives DesktopWallpaperWindow and GdkScreenSource against a headless sway that GTK reaches over
 * Wayland. The tests cover layer-shell placement, screen listing, painting per output, scaling,
 * stacking under applications and output hot-plug. The suite starts one compositor, applies its
 * client environment and runs the GDK backend choice before gtk_init_check, because GTK connects
 * only once per process. Every test shares that compositor and GDK's default display. Results are
 * judged from compositor screenshots through shareOfColour, polled with spinUntil, and the last
 * share measured is kept for failure messages.
 */
#include <gtest/gtest.h>

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Displays/Linux/DesktopWallpaperWindow.h"
#include "Displays/Linux/GdkBackendChoice.h"
#include "Displays/Linux/GdkScreenSource.h"
#include "Platform/LogindSleepSignal.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/MainLoop.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle {
namespace {

using testing::HeadlessSway;
using testing::Rgb;
using testing::settleDisplay;
using testing::shareOfColour;
using testing::skipOrFailWithoutEnvironment;
using testing::spinUntil;

// Two outputs of different sizes side by side, so a monitor is known by its
// geometry; no background client, no XWayland.
const char* const swayConfiguration =
    "xwayland disable\n"
    "swaybg_command -\n"
    "output WL-1 mode 640x480 position 0 0\n"
    "output WL-2 mode 800x600 position 640 0\n"
    "output WL-3 mode 320x240 position 1440 0\n"
    "output WL-4 mode 320x240 position 1440 0\n";

// These frames match the WL-1 and WL-2 modes and positions in the configuration above, in points
// at scale 1.
const ScreenFrame firstFrame{0, 0, 640, 480};
const ScreenFrame secondFrame{640, 0, 800, 600};

// A widget that paints itself in one colour, standing in for the web view.
GtkWidget* solidWidget(Rgb colour) {
  GtkWidget* area = gtk_drawing_area_new();
  // The colour travels as the handler's user data and is split into bytes. For example, 0xFF8000
  // gives red 1.0, green 128/255 and blue 0. Returning TRUE ends the draw emission once the whole
  // area is painted.
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                     const auto rgb = static_cast<Rgb>(GPOINTER_TO_UINT(data));
                     cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                          (rgb & 0xFF) / 255.0);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   GUINT_TO_POINTER(colour));
  return area;
}

// GTK connects once per process, so one compositor serves every test here;
// each test leaves the outputs as it found them.
class WaylandDesktopWallpaperWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const auto missing = HeadlessSway::missingTools(); !missing.empty()) {
      skipReason() = "not installed: " + missing + " (scripts/setup installs them)";
      return;
    }
    // Failure here is kept as a skip reason rather than asserted, so that SetUp can skip or fail
    // each test in turn.
    compositor = new HeadlessSway(swayConfiguration, 2);
    if (!compositor->isRunning()) {
      skipReason() = "headless sway cannot run here: " + compositor->failure();
      return;
    }
    // An empty value means the variable must be absent for a client, so it is unset rather than
    // set to an empty string.
    for (const auto& [name, value] : compositor->clientEnvironment()) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    // A session that calls itself GNOME but whose compositor has layer shell
    // must stay on Wayland.
    unsetenv("GDK_BACKEND");
    // The backend choice reads the environment, so it runs with GDK_BACKEND cleared and the
    // desktop claiming to be GNOME. Its result and any GDK_BACKEND it sets are recorded for the
    // first test.
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    choseX11 = chooseGdkBackendBeforeGtkInit();
    backendAfterChoice = std::getenv("GDK_BACKEND") ? std::getenv("GDK_BACKEND") : "";
    unsetenv("XDG_CURRENT_DESKTOP");
    // GDK reads GDK_BACKEND when gtk_init_check connects. The desktop name is therefore dropped
    // and Wayland forced before that one connection.
    setenv("GDK_BACKEND", "wayland", 1);
    gtkStarted = gtk_init_check(nullptr, nullptr);
  }

  static void TearDownTestSuite() {
    // Nothing dispatches GTK's connection after this, so the compositor can go.
    delete compositor;
    compositor = nullptr;
  }

  void SetUp() override {
    if (!skipReason().empty()) return skipOrFailWithoutEnvironment(skipReason());
    ASSERT_TRUE(gtkStarted) << "GTK could not connect to the compositor";
  }

  static std::string& skipReason() {
    static std::string reason;
    return reason;
  }

  static GdkDisplay* display() { return gdk_display_get_default(); }

  static std::vector<std::string> outputNames() {
    std::vector<std::string> names;
    const auto reply = compositor->message({"-t", "get_outputs", "--raw"});
    if (!reply) return names;
    // Parsed without exceptions, so a malformed reply becomes a discarded value that fails
    // is_array and yields an empty list.
    const auto outputs = nlohmann::json::parse(*reply, nullptr, false);
    if (!outputs.is_array()) return names;
    for (const auto& output : outputs) {
      if (output.contains("name") && output["name"].is_string()) names.push_back(output["name"].get<std::string>());
    }
    return names;
  }

  // Adds an output and returns its name.
  static std::string createOutput() {
    // The new output is the name missing from this snapshot. An empty result means create_output
    // failed or no new name appeared within 10 seconds.
    const auto before = outputNames();
    if (!compositor->message({"create_output"})) return {};
    std::string added;
    spinUntil(
        [&] {
          for (const auto& name : outputNames()) {
            if (std::find(before.begin(), before.end(), name) == before.end()) added = name;
          }
          return !added.empty();
        },
        10);
    return added;
  }

  // Used only in failure messages; it lists each screen's name, its frame cut to whole points and
  // its identifier.
  static std::string describe(const std::vector<ScreenDescription>& screens) {
    std::string text;
    for (const auto& screen : screens) {
      text += "[" + screen.name + " " + std::to_string(static_cast<int>(screen.frame.x)) + "," +
              std::to_string(static_cast<int>(screen.frame.y)) + " " + std::to_string(static_cast<int>(screen.frame.width)) +
              "x" + std::to_string(static_cast<int>(screen.frame.height)) + " " +
              (screen.identifier ? screen.identifier->rawValue() : "no identifier") + "]";
    }
    return text;
  }

  static bool unplug(const std::string& name) { return compositor->unplug(name); }

  // Waits until a screenshot of `output` is (almost) all `colour`.
  static bool waitForOutputColour(const std::string& output, Rgb colour, double atLeast = 0.99) {
    // Each output's screenshot overwrites one file. lastShare starts at 0 so that, if no
    // screenshot ever succeeds, the failure message reads as nothing covered.
    const std::string path = compositor->folder().file(output + ".png");
    lastShare = 0;
    return spinUntil(
        [&] {
          if (!compositor->screenshot(output, path)) return false;
          lastShare = shareOfColour(path, colour);
          return lastShare >= atLeast;
        },
        20);
  }

  // Waits until `colour` covers at most `atMost` of `output`.
  static bool waitForColourToLeave(const std::string& output, Rgb colour, double atMost = 0.01) {
    const std::string path = compositor->folder().file(output + ".png");
    // This starts at 1 for the same reason: without a screenshot, the colour counts as still
    // covering the output.
    lastShare = 1;
    return spinUntil(
        [&] {
          if (!compositor->screenshot(output, path)) return false;
          lastShare = shareOfColour(path, colour);
          return lastShare <= atMost;
        },
        20);
  }

  static std::unique_ptr<DesktopWallpaperWindow> showWallpaper(const ScreenFrame& frame, Rgb colour) {
    auto window = std::make_unique<DesktopWallpaperWindow>(display(), frame);
    // The GTK widget is handed over in the same PlatformView slot the web view uses.
    window->setContent(reinterpret_cast<PlatformView*>(solidWidget(colour)));
    window->orderFrontRegardless();
    return window;
  }

  LogindSleepSignal sleepSignal;
  static HeadlessSway* compositor;
  static bool choseX11;
  static std::string backendAfterChoice;
  static bool gtkStarted;
  static double lastShare;
};

HeadlessSway* WaylandDesktopWallpaperWindowTest::compositor = nullptr;
bool WaylandDesktopWallpaperWindowTest::choseX11 = false;
std::string WaylandDesktopWallpaperWindowTest::backendAfterChoice;
bool WaylandDesktopWallpaperWindowTest::gtkStarted = false;
double WaylandDesktopWallpaperWindowTest::lastShare = 0;

TEST_F(WaylandDesktopWallpaperWindowTest, KeepsWaylandAndUsesTheLayerShellWhenTheCompositorHasIt) {
  EXPECT_TRUE(waylandCompositorHasLayerShell());
  EXPECT_FALSE(choseX11);
  // An empty GDK_BACKEND after the choice shows that this GNOME-named session was not switched to
  // X11.
  EXPECT_EQ(backendAfterChoice, "");
  ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(display()));
  EXPECT_EQ(DesktopWallpaperWindow::placementFor(display()), DesktopWallpaperWindow::Placement::layerShell);
  DesktopWallpaperWindow window(display(), firstFrame);
  EXPECT_EQ(window.placement(), DesktopWallpaperWindow::Placement::layerShell);
}

TEST_F(WaylandDesktopWallpaperWindowTest, ListsBothOutputsWithDistinctIdentifiers) {
  GdkScreenSource source(display(), sleepSignal);
  const auto screens = source.screens();
  ASSERT_EQ(screens.size(), 2u);
  std::set<std::string> identifiers;
  std::vector<ScreenFrame> frames;
  for (const auto& screen : screens) {
    // Every output needs an identifier, and the set built here must end up with two distinct ones.
    ASSERT_TRUE(screen.identifier.has_value()) << screen.name;
    EXPECT_EQ(screen.identifier->rawValue().size(), 36u);
    identifiers.insert(screen.identifier->rawValue());
    frames.push_back(screen.frame);
    EXPECT_EQ(screen.scaleFactor, 1);
  }
  EXPECT_EQ(identifiers.size(), 2u);
  EXPECT_NE(std::find(frames.begin(), frames.end(), firstFrame), frames.end());
  EXPECT_NE(std::find(frames.begin(), frames.end(), secondFrame), frames.end());
  // The same outputs give the same identifiers when asked again.
  GdkScreenSource again(display(), sleepSignal);
  // A second source built from scratch must give equal descriptions, identifiers included, so the
  // identifiers do not depend on the source instance.
  EXPECT_EQ(again.screens(), screens);
}

TEST_F(WaylandDesktopWallpaperWindowTest, EachWindowCoversExactlyItsOwnOutput) {
  constexpr Rgb orange = 0xFF8000;
  constexpr Rgb teal = 0x00A0C0;
  // Two different colours show whether a window spills onto the other output; 99% of each
  // screenshot must be its own colour.
  auto first = showWallpaper(firstFrame, orange);
  auto second = showWallpaper(secondFrame, teal);
  EXPECT_TRUE(waitForOutputColour("WL-1", orange)) << "share " << lastShare;
  EXPECT_TRUE(waitForOutputColour("WL-2", teal)) << "share " << lastShare;

  // Ordered out, the desktop shows through again.
  second->orderOut();
  // orderOut hides the window without closing it, so the same window can be ordered front again
  // below.
  EXPECT_TRUE(waitForColourToLeave("WL-2", teal)) << "share " << lastShare;
  second->orderFrontRegardless();
  EXPECT_TRUE(waitForOutputColour("WL-2", teal)) << "share " << lastShare;

  first->close();
  second->close();
  EXPECT_TRUE(waitForColourToLeave("WL-1", orange)) << "share " << lastShare;
  EXPECT_TRUE(waitForColourToLeave("WL-2", teal)) << "share " << lastShare;
}

TEST_F(WaylandDesktopWallpaperWindowTest, IsBlackWhereItsContentPaintsNothing) {
  // The compositor's own background is grey: only the window makes the output black.
  constexpr Rgb black = 0x000000;
  // An unpainted drawing area leaves the window's own background showing, and it must be black
  // over all of WL-1.
  auto window = std::make_unique<DesktopWallpaperWindow>(display(), firstFrame);
  window->setContent(reinterpret_cast<PlatformView*>(gtk_drawing_area_new()));
  window->orderFrontRegardless();
  EXPECT_TRUE(waitForOutputColour("WL-1", black)) << "share " << lastShare;
  window->close();
  EXPECT_TRUE(waitForColourToLeave("WL-1", black)) << "share " << lastShare;
}

TEST_F(WaylandDesktopWallpaperWindowTest, MovesToTheOutputItsNewFrameLiesOn) {
  constexpr Rgb colour = 0xE0C020;
  auto window = showWallpaper(firstFrame, colour);
  ASSERT_TRUE(waitForOutputColour("WL-1", colour)) << "share " << lastShare;
  // frame() reports the new frame at once, but the move to WL-2 only shows after the compositor
  // redraws, so it is polled.
  window->setFrame(secondFrame);
  EXPECT_EQ(window->frame(), secondFrame);
  EXPECT_TRUE(waitForOutputColour("WL-2", colour)) << "share " << lastShare;
  EXPECT_TRUE(waitForColourToLeave("WL-1", colour)) << "share " << lastShare;
}

// A HiDPI output: frames stay in points, the window still fills every device pixel.
TEST_F(WaylandDesktopWallpaperWindowTest, FillsAScaledOutputWhoseFrameIsInPoints) {
  // At scale 2 the 800x600 mode of WL-2 spans 400x300 points. Its frame therefore becomes 640,0
  // 400x300 with scaleFactor 2 once GDK has seen the change.
  ASSERT_TRUE(compositor->message({"output", "WL-2", "scale", "2"}));
  GdkScreenSource source(display(), sleepSignal);
  const ScreenFrame scaledFrame{640, 0, 400, 300};
  ASSERT_TRUE(spinUntil(
      [&] {
        for (const auto& screen : source.screens()) {
          if (screen.frame == scaledFrame && screen.scaleFactor == 2) return true;
        }
        return false;
      },
      20))
      << describe(source.screens());

  constexpr Rgb colour = 0x8020E0;
  auto window = showWallpaper(scaledFrame, colour);
  EXPECT_TRUE(waitForOutputColour("WL-2", colour)) << "share " << lastShare;
  const std::string path = compositor->folder().file("WL-2-scaled.png");
  ASSERT_TRUE(compositor->screenshot("WL-2", path));
  // A single colour over the whole screenshot shows that the buffer covers every device pixel, not
  // just 400x300 of them.
  EXPECT_EQ(testing::distinctColours(path, 1), 1) << "the window leaves part of the output uncovered";
  window->close();
  // Restores scale 1 so that later tests find WL-2 at secondFrame.
  EXPECT_TRUE(compositor->message({"output", "WL-2", "scale", "1"}));
}

TEST_F(WaylandDesktopWallpaperWindowTest, StaysBelowApplicationWindowsAlsoWhenInteractive) {
  constexpr Rgb wallpaperColour = 0x40C040;
  constexpr Rgb applicationColour = 0xC04080;
  auto first = showWallpaper(firstFrame, wallpaperColour);
  auto second = showWallpaper(secondFrame, wallpaperColour);
  ASSERT_TRUE(waitForOutputColour("WL-1", wallpaperColour)) << "share " << lastShare;
  ASSERT_TRUE(waitForOutputColour("WL-2", wallpaperColour)) << "share " << lastShare;

  // An ordinary application window, tiled over the focused output.
  GtkWidget* application = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(application), "application");
  gtk_container_add(GTK_CONTAINER(application), solidWidget(applicationColour));
  gtk_widget_show_all(application);
  std::string covered;
  // Which output sway tiles the application onto depends on focus. Both outputs are therefore
  // screenshotted until one is more than 80% application colour.
  spinUntil(
      [&] {
        for (const char* output : {"WL-1", "WL-2"}) {
          const std::string path = compositor->folder().file(std::string(output) + "-application.png");
          if (compositor->screenshot(output, path) && shareOfColour(path, applicationColour) > 0.8) covered = output;
        }
        return !covered.empty();
      },
      20);
  ASSERT_FALSE(covered.empty()) << "the application window never showed";
  const bool firstCovered = covered == "WL-1";
  // The wallpaper on the other output stays uncovered, so it is the one that can be clicked and
  // typed into.
  DesktopWallpaperWindow& openWallpaper = firstCovered ? *second : *first;
  const ScreenFrame openFrame = firstCovered ? secondFrame : firstFrame;
  std::string typed;
  // Collects the text of key presses that reach that wallpaper; returning FALSE lets normal
  // handling go on.
  g_signal_connect(openWallpaper.gtkWindow(), "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     if (event->string) *static_cast<std::string*>(data) += event->string;
                     return FALSE;
                   }),
                   &typed);

  // Interactive: the application window stays on top of its output.
  for (DesktopWallpaperWindow* window : {first.get(), second.get()}) {
    // Both wallpapers are made interactive and key, yet the screenshot after settleDisplay must
    // still show the application on top.
    window->setInteractive(true);
    window->makeKey();
    EXPECT_TRUE(window->isInteractive());
  }
  settleDisplay();
  const std::string path = compositor->folder().file(covered + "-interactive.png");
  ASSERT_TRUE(compositor->screenshot(covered, path));
  EXPECT_GT(shareOfColour(path, applicationColour), 0.8) << "the interactive wallpaper rose over the application";

  // The keyboard comes to the wallpaper the person clicks.
  const int clickX = static_cast<int>(openFrame.x + openFrame.width / 2);
  // The click goes to the centre of the open output, for example 1040,300 for secondFrame or
  // 320,240 for firstFrame.
  const int clickY = static_cast<int>(openFrame.y + openFrame.height / 2);
  // Each attempt clicks, types and waits up to 1 second for the k, and attempts repeat for up to
  // 20 seconds.
  EXPECT_TRUE(spinUntil(
      [&] {
        EXPECT_TRUE(compositor->click(clickX, clickY));
        EXPECT_TRUE(compositor->typeText("k"));
        return spinUntil([&] { return typed.find("k") != std::string::npos; }, 1);
      },
      20))
      << "typed: " << typed << " covered " << covered << " active " << gtk_window_is_active(openWallpaper.gtkWindow());
  ASSERT_TRUE(compositor->screenshot(covered, path));
  EXPECT_GT(shareOfColour(path, applicationColour), 0.8) << "the application window lost its place after the click";

  // Resting again, no key reaches the page.
  for (DesktopWallpaperWindow* window : {first.get(), second.get()}) window->setInteractive(false);
  // Lets the resting state reach the compositor before typing, so the z tests the non-interactive
  // window.
  settleDisplay();
  typed.clear();
  ASSERT_TRUE(compositor->typeText("z"));
  settleDisplay();
  EXPECT_EQ(typed.find("z"), std::string::npos) << "typed: " << typed;

  gtk_widget_destroy(application);
  // With the application gone, the covered output must show the wallpaper that lay beneath it.
  EXPECT_TRUE(waitForOutputColour(covered, wallpaperColour)) << "share " << lastShare;
}

// Each report must come once the change is complete: what the screen list
// says at the last report is what an owner reconciles with.
TEST_F(WaylandDesktopWallpaperWindowTest, ReportsOutputsAddedAndUnpluggedOnceTheyAreComplete) {
  GdkScreenSource source(display(), sleepSignal);
  const auto before = source.screens();
  ASSERT_EQ(before.size(), 2u);
  int reports = 0;
  std::vector<ScreenDescription> reported;
  // No report may ever name two screens with one identifier: the owner keys its windows by it.
  std::vector<std::string> reportsWithDuplicates;
  // Each report takes a fresh snapshot, so reported always holds what the last report saw. Any
  // report that names one identifier twice is kept for the final check.
  auto subscription = source.observeScreenParametersChanged([&] {
    ++reports;
    reported = source.screens();
    std::set<std::string> seen;
    for (const auto& screen : reported) {
      if (screen.identifier && !seen.insert(screen.identifier->rawValue()).second) {
        reportsWithDuplicates.push_back(describe(reported));
      }
    }
  });

  const std::string added = createOutput();
  ASSERT_FALSE(added.empty());
  // A screen counts as complete only with an identifier and a positive width and height, so a
  // report made while an output is half described fails this.
  const auto complete = [](const std::vector<ScreenDescription>& screens) {
    return std::all_of(screens.begin(), screens.end(), [](const ScreenDescription& screen) {
      return screen.identifier && screen.frame.width > 0 && screen.frame.height > 0;
    });
  };
  EXPECT_TRUE(spinUntil([&] { return reported.size() == 3 && complete(reported); }, 20))
      << "reports " << reports << ", last report " << describe(reported) << ", now " << describe(source.screens());
  std::set<std::string> identifiers;
  for (const auto& screen : reported) {
    if (screen.identifier) identifiers.insert(screen.identifier->rawValue());
  }
  // There must be three distinct identifiers, and the two original ones must be among them.
  EXPECT_EQ(identifiers.size(), 3u) << describe(reported);
  // The outputs that stayed keep their identifiers.
  for (const auto& screen : before) EXPECT_EQ(identifiers.count(screen.identifier->rawValue()), 1u) << screen.name;

  const int reportsBeforeUnplug = reports;
  ASSERT_TRUE(unplug(added));
  // A later report must equal the original list exactly, frames and identifiers included.
  EXPECT_TRUE(spinUntil([&] { return reports > reportsBeforeUnplug && reported == before; }, 20))
      << "reports " << reports << ", last report " << describe(reported);
  EXPECT_EQ(source.screens(), before);
  EXPECT_TRUE(reportsWithDuplicates.empty()) << reportsWithDuplicates.front();
}

TEST_F(WaylandDesktopWallpaperWindowTest, WindowOnAnUnpluggedOutputStaysSafeToUse) {
  // A fresh output that this test unplugs while a wallpaper is still on it.
  const std::string added = createOutput();
  ASSERT_FALSE(added.empty());
  GdkScreenSource source(display(), sleepSignal);
  ScreenFrame addedFrame;
  ASSERT_TRUE(spinUntil(
      [&] {
        for (const auto& screen : source.screens()) {
          // The new output is the screen whose frame is neither configured frame; a width of zero
          // means GDK has not yet reported its size.
          if (screen.frame != firstFrame && screen.frame != secondFrame && screen.frame.width > 0) addedFrame = screen.frame;
        }
        return addedFrame.width > 0;
      },
      20))
      << describe(source.screens());

  constexpr Rgb colour = 0x2040E0;
  GtkWidget* content = solidWidget(colour);
  g_object_ref_sink(content);  // the renderer's own reference to its view
  auto window = std::make_unique<DesktopWallpaperWindow>(display(), addedFrame);
  window->setContent(reinterpret_cast<PlatformView*>(content));
  window->orderFrontRegardless();
  ASSERT_TRUE(waitForOutputColour(added, colour)) << "share " << lastShare;

  ASSERT_TRUE(unplug(added));
  // Two screens again shows that GDK has processed the removal.
  ASSERT_TRUE(spinUntil([&] { return source.screens().size() == 2; }, 20));
  settleDisplay();  // the compositor's closing of the surface has arrived

  // The owner removes the window as it does for any display that went away;
  // the view is still the renderer's and has not been destroyed with it.
  window->setInteractive(true);
  // The owner's usual teardown runs here on a window whose output is gone.
  window->setInteractive(false);
  window->orderOut();
  window->setContent(nullptr);
  window->close();
  window.reset();
  settleDisplay();
  // The extra reference kept the widget alive. It must still be a widget, detached from the closed
  // window and not being destroyed, before the test drops its own reference.
  EXPECT_TRUE(GTK_IS_WIDGET(content));
  EXPECT_EQ(gtk_widget_get_parent(content), nullptr);
  EXPECT_FALSE(gtk_widget_in_destruction(content));
  g_object_unref(content);
  // The other outputs carry on.
  auto other = showWallpaper(firstFrame, colour);
  // A new wallpaper on WL-1 must still show, so the unplug left GTK's connection usable.
  EXPECT_TRUE(waitForOutputColour("WL-1", colour)) << "share " << lastShare;
}

}  // namespace
}  // namespace orvelle
