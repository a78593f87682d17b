// The real program on sway as Debian configures it: /etc/sway/config as it
// ships, with swaybar and swaybg drawing Debian's sway backdrop on every
// output. swaybg's surface lives on the layer shell's background layer, so
// the wallpaper must sit where swaybg cannot cover it, also when swaybg is
// started again after it, while every application window stays above it.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/DesktopUnderTest.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 90;
const char* const debianConfiguration = "/etc/sway/config";
const char* const output = "WL-1";

// An ordinary Wayland application window of one colour.
const char* const applicationScript = R"PY(
import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk
window = Gtk.Window(title='application')
colour = Gdk.RGBA(); colour.parse(sys.argv[1])
window.override_background_color(Gtk.StateFlags.NORMAL, colour)
window.connect('destroy', Gtk.main_quit)
window.show_all()
Gtk.main()
)PY";

std::string cssColour(unsigned long rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06lx", rgb);
  return text;
}

class SwayDesktopTests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = HeadlessSway::missingTools(); !missing.empty()) {
      return skipOrFailWithoutEnvironment("not installed: " + missing + " (scripts/setup installs them)");
    }
    if (!g_file_test(debianConfiguration, G_FILE_TEST_EXISTS) || !g_find_program_in_path("swaybg")) {
      return skipOrFailWithoutEnvironment("sway's default configuration or swaybg is missing (scripts/setup installs them)");
    }
    // The configuration exactly as Debian ships it.
    compositor = std::make_unique<HeadlessSway>(std::string("include ") + debianConfiguration + "\n", 1);
    if (!compositor->isRunning()) return skipOrFailWithoutEnvironment("headless sway cannot run here: " + compositor->failure());
    buses = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(buses->isRunning());
    server.setPage("/wallpaper", wallpaperPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  }

  void TearDown() override {
    if (orvelle) orvelle->signal(SIGTERM);
  }

  std::map<std::string, std::string> clientEnvironment() const {
    auto variables = compositor->clientEnvironment();
    // As in a session: the socket's name in the runtime folder.
    variables["WAYLAND_DISPLAY"] = compositor->socketPath().substr(compositor->socketPath().rfind('/') + 1);
    return variables;
  }

  std::unique_ptr<ChildProcess> launch() {
    auto variables = clientEnvironment();
    const auto own = harness.privateEnvironment();
    variables.insert(own.begin(), own.end());
    variables.insert({{"GDK_BACKEND", ""}, {"XDG_CURRENT_DESKTOP", "sway"}, {"XDG_SESSION_ID", ""}});
    return OrvelleProcessHarness::launch(variables, "orvelle-sway");
  }

  // The share of the output in `colour`, once it has held at least `atLeast`
  // in three screenshots one after the other (a backdrop drawn over us again
  // would show in a later one); the last share read otherwise.
  bool showsSteadily(unsigned long colour, double atLeast) {
    const std::string path = harness.home().file("output.png");
    int steady = 0;
    lastShare = 0;
    return spinUntil(
        [&] {
          if (!compositor->screenshot(output, path)) return false;
          lastShare = shareOfColour(path, static_cast<Rgb>(colour));
          steady = lastShare >= atLeast ? steady + 1 : 0;
          return steady >= 3;
        },
        deadline);
  }

  // Whether swaybg's picture (many colours, none of them ours) fills the output.
  bool showsSwaysBackdrop() {
    const std::string path = harness.home().file("backdrop.png");
    return spinUntil(
        [&] {
          return compositor->screenshot(output, path) && distinctColours(path) > 20 &&
                 shareOfColour(path, static_cast<Rgb>(wallpaperColour)) < 0.01;
        },
        deadline);
  }

  std::string seen() const {
    return "share " + std::to_string(lastShare) + "; program log:\n" + (orvelle ? orvelle->standardError() : "") +
           "\nsway log (end):\n" + compositor->log().substr(compositor->log().size() > 3000 ? compositor->log().size() - 3000 : 0);
  }

  // Sway runs swaybg anew for its outputs whenever their backdrop is set
  // again; true once a new swaybg process runs.
  bool restartSwaybg() {
    const auto before = swaybgProcesses();
    if (!compositor->message({"output", "*", "bg", "/usr/share/backgrounds/sway/Sway_Wallpaper_Blue_1920x1080.png", "fill"})) {
      return false;
    }
    return spinUntil(
        [&] {
          for (const auto pid : swaybgProcesses()) {
            if (!before.contains(pid)) return true;
          }
          return false;
        },
        deadline);
  }

  static std::set<long> swaybgProcesses() {
    std::set<long> found;
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (!proc) return found;
    while (const gchar* name = g_dir_read_name(proc)) {
      gchar* comm = nullptr;
      if (g_file_get_contents((std::string("/proc/") + name + "/comm").c_str(), &comm, nullptr, nullptr)) {
        if (std::string(comm) == "swaybg\n") found.insert(std::atol(name));
        g_free(comm);
      }
    }
    g_dir_close(proc);
    return found;
  }

  std::unique_ptr<HeadlessSway> compositor;
  std::unique_ptr<DBusTestBus> buses;
  LoopbackHttpServer server;
  OrvelleProcessHarness harness;
  std::unique_ptr<ChildProcess> orvelle;
  double lastShare = 0;
};

TEST_F(SwayDesktopTests, TheWallpaperStaysOverSwaybgAndUnderEveryWindow) {
  ASSERT_TRUE(showsSwaysBackdrop()) << "swaybg never drew Debian's backdrop: " << seen();

  orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("wallpaper window added for display", deadline)) << seen();
  EXPECT_EQ(occurrences(orvelle->standardError(), "Wayland desktop found: a wlroots compositor; the bottom layer"), 1)
      << seen();
  // swaybar keeps its strip; everything else is the page.
  {
    SCOPED_TRACE("at start, over the running swaybg");
    EXPECT_TRUE(showsSteadily(wallpaperColour, 0.9)) << seen();
  }
  {
    SCOPED_TRACE("after swaybg is started again");
    ASSERT_TRUE(restartSwaybg());
    EXPECT_TRUE(showsSteadily(wallpaperColour, 0.9)) << seen();
  }
  {
    SCOPED_TRACE("an application window above it, then full screen");
    ChildProcess application({"/usr/bin/python3", "-c", applicationScript, cssColour(applicationColour)}, clientEnvironment(),
                             "orvelle-sway-application");
    EXPECT_TRUE(showsSteadily(applicationColour, 0.9)) << seen() << "\napplication: " << application.standardError();
    ASSERT_TRUE(compositor->message({"[title=\"application\"]", "fullscreen", "enable"}));
    EXPECT_TRUE(showsSteadily(applicationColour, 0.99)) << seen();
    application.signal(SIGTERM);
    application.waitForExit(deadline);
    EXPECT_TRUE(showsSteadily(wallpaperColour, 0.9)) << seen();
  }
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(
      *orvelle, {"(orvelle:", {"gtk_widget_get_scale_factor: assertion 'GTK_IS_WIDGET (widget)' failed"}}));
  orvelle.reset();
  {
    SCOPED_TRACE("started again after swaybg was, and swaybg started once more");
    ASSERT_TRUE(showsSwaysBackdrop()) << seen();
    orvelle = launch();
    EXPECT_TRUE(showsSteadily(wallpaperColour, 0.9)) << seen();
    ASSERT_TRUE(restartSwaybg());
    EXPECT_TRUE(showsSteadily(wallpaperColour, 0.9)) << seen();
  }
}

}  // namespace
}  // namespace orvelle::testing
