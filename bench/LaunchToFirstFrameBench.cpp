// How long the real program takes from its launch to the wallpaper's first
// frame on the screen, for two builds in one run (rounds alternate between
// them, so both see the same machine load): the built-in page on one
// 1920x1080 Xvfb screen, software rendering, private buses with a mock logind.
// The first frame is the first time the screen's centre pixel leaves the
// empty root window's colour.
//
// Usage: LaunchToFirstFrameBench BEFORE_PROGRAM AFTER_PROGRAM [--rounds 7]
// BEFORE_PROGRAM "bare" is the built-in page in a bare WebKitGTK window
// (BareWebWindow): the yardstick for what the program adds to a launch.
#include <signal.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace {

using orvelle::testing::ChildProcess;
using orvelle::testing::DBusMock;
using orvelle::testing::DBusTestBus;
using orvelle::testing::OrvelleProcessHarness;
using orvelle::testing::VirtualDisplay;

constexpr int width = 1920;
constexpr int height = 1080;

double now() { return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC; }

unsigned long centrePixel(Display* x) {
  XImage* image = XGetImage(x, DefaultRootWindow(x), width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFFUL;
  const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return value;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Seconds from the launch of `program` to its first frame; negative when none came.
double launchToFirstFrame(const std::string& program, const std::map<std::string, std::string>& environment, Display* x) {
  const unsigned long empty = centrePixel(x);
  const std::vector<std::string> command =
      program == "bare"
          ? std::vector<std::string>{ORVELLE_BARE_WEB_WINDOW, "file://" + std::string(ORVELLE_SOURCE_RESOURCES_DIR) + "/BuiltInWallpaper.html"}
          : std::vector<std::string>{program};
  const double started = now();
  ChildProcess orvelle(command, environment, "orvelle-bench");
  double firstFrame = -1;
  while (now() - started < 60) {
    if (centrePixel(x) != empty) {
      firstFrame = now() - started;
      break;
    }
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  orvelle.signal(SIGTERM);
  orvelle.waitForExit(30);
  // The screen is empty again before the next round.
  while (centrePixel(x) != empty && now() - started < 90) g_usleep(20000);
  if (firstFrame < 0) std::fprintf(stderr, "%s\n", orvelle.standardError().c_str());
  return firstFrame;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: LaunchToFirstFrameBench BEFORE_PROGRAM AFTER_PROGRAM [--rounds N]\n");
    return 2;
  }
  const std::string programs[] = {argv[1], argv[2]};
  int rounds = 7;
  if (argc >= 5 && std::string(argv[3]) == "--rounds") rounds = std::atoi(argv[4]);

  DBusTestBus bus;
  if (!bus.isRunning()) return 1;
  auto logind = DBusMock::logindWithSession(bus);
  if (!logind->isRunning()) return 1;
  VirtualDisplay display(width, height);
  Display* x = XOpenDisplay(display.name().c_str());
  if (!x) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  OrvelleProcessHarness harness;
  harness.storePreferences(R"({"wallpaperAddress":""})");
  auto environment = harness.x11Environment(display, "c1");
  environment.insert_or_assign("LIBGL_ALWAYS_SOFTWARE", std::string("1"));

  std::vector<double> times[2];
  for (int round = 0; round < rounds; ++round) {
    // Alternate which build goes first, so neither always starts on a warmer cache.
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (round + turn) % 2;
      const double seconds = launchToFirstFrame(programs[which], environment, x);
      if (seconds < 0) {
        std::fprintf(stderr, "%s showed no frame\n", programs[which].c_str());
        return 1;
      }
      times[which].push_back(seconds);
      std::printf("round %d %s: %.3f s\n", round + 1, which == 0 ? "before" : "after ", seconds);
    }
  }
  const double before = median(times[0]);
  const double after = median(times[1]);
  std::printf("launch to first frame, median of %d: before %.3f s, after %.3f s, after/before %.3f\n", rounds, before, after,
              after / before);
  XCloseDisplay(x);
  return 0;
}
