// What a display covered by another window costs, and how soon its page draws
// again once uncovered: the real program on one 1920x1080 Xvfb screen under
// openbox, showing a page that repaints the whole screen six times a second
// (bench/pages/covered-display.html), with software rendering. It measures the
// program and its web processes playing uncovered, then covered by a
// full-screen window of another X client; then uncovers and covers the display
// a few times, timing each uncovering from the window's end to the page's
// first animation frame, and watching the screen's centre for black meanwhile.
//
// Usage: CoveredDisplayBench [--measure-seconds 20] [--settle-seconds 8] [--rounds 5]

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessUsage.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace orvelle::bench;
using orvelle::testing::ChildProcess;
using orvelle::testing::LoopbackHttpServer;
using orvelle::testing::OrvelleProcessHarness;
using orvelle::testing::VirtualDisplay;

constexpr int width = 1920;
constexpr int height = 1080;
// Background pixel the covering window is filled with; it is not 0, the value the uncovering
// rounds count as black.
constexpr unsigned long coverColour = 0x1E64D2;

// Seconds on the monotonic clock, immune to changes of the wall clock.
double now() { return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC; }

// Polls `done`, running at most one pending main-loop event per turn without blocking and sleeping
// 2 ms when there was none; false once `seconds` pass. With a predicate that is always false it is
// a pause that keeps the main loop serving events.
template <class Predicate>
bool waitFor(Predicate done, double seconds) {
  const double end = now() + seconds;
  while (!done()) {
    if (now() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

// The process tree is listed once at the start, so processes that appear during the interval are
// not counted.
double cost(pid_t orvelle, double seconds) {
  const auto processes = processTree(orvelle);
  const auto before = processorSample(processes);
  const double start = now();
  waitFor([] { return false; }, seconds);
  return processorPercent(before, processorSample(processes), now() - start);
}

// Reads the single pixel at (960, 540) of the root window, masked to 24 bits; a failed read
// returns 0xFFFFFFFF, which never equals 0 and so is never counted as black.
unsigned long centrePixel(Display* x) {
  XImage* image = XGetImage(x, DefaultRootWindow(x), width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFFUL;
  const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return value;
}

// Requests full screen through _NET_WM_STATE before mapping, so the window manager stretches the
// 640x480 window over the whole screen; XSync makes sure the server has the requests before any
// timing starts.
Window cover(Display* x) {
  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 640, 480, 0, 0, coverColour);
  Atom state = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
  XChangeProperty(x, window, XInternAtom(x, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&state), 1);
  XMapWindow(x, window);
  XSync(x, False);
  return window;
}

// Whole file as one string; a file that cannot be opened gives an empty page.
std::string readPage(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  double measureSeconds = 20;
  double settleSeconds = 8;
  int rounds = 5;
  // Arguments are read in pairs, so each option must be followed by its value; an unknown option
  // is skipped with its value, and an odd last argument is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string argument = argv[i];
    if (argument == "--measure-seconds") measureSeconds = std::atof(argv[i + 1]);
    else if (argument == "--settle-seconds") settleSeconds = std::atof(argv[i + 1]);
    else if (argument == "--rounds") rounds = std::atoi(argv[i + 1]);
  }

  VirtualDisplay display(width, height);
  LoopbackHttpServer server;
  server.setPage("/wallpaper", readPage(std::string(BENCH_PAGES_FOLDER) + "/covered-display.html"));
  OrvelleProcessHarness harness;
  harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  auto environment = harness.x11Environment(display, std::nullopt);
  environment["LIBGL_ALWAYS_SOFTWARE"] = "1";
  // The window manager starts before the program and the cover window, so the full-screen request
  // has someone to honour it.
  ChildProcess windowManager({"openbox"}, environment, "orvelle-bench-wm");
  Display* x = XOpenDisplay(display.name().c_str());
  if (!x) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  // Two seconds for the window manager to come up before the program is launched.
  waitFor([] { return false; }, 2);
  auto orvelle = OrvelleProcessHarness::launch(environment, "orvelle-bench");
  // The page requests /loaded once it is running; 90 s allows for software rendering.
  if (!waitFor([&] { return server.requestCount("/loaded") > 0; }, 90)) {
    std::fprintf(stderr, "the page did not load\n%s\n", orvelle->standardError().c_str());
    return 1;
  }
  std::printf("load average at the start: %s\n", loadAverage().c_str());
  waitFor([] { return false; }, settleSeconds);
  const double playing = cost(orvelle->pid(), measureSeconds);
  std::printf("playing, uncovered:   %6.2f %% of one core (program and web processes) over %.0f s\n", playing, measureSeconds);
  std::fflush(stdout);

  Window window = cover(x);
  // The page requests /visibility/hidden once it learns it is covered.
  if (!waitFor([&] { return server.requestCount("/visibility/hidden") >= 1; }, 30)) {
    std::fprintf(stderr, "the page was never hidden\n%s\n", orvelle->standardError().c_str());
    return 1;
  }
  waitFor([] { return false; }, 3);
  const double covered = cost(orvelle->pid(), measureSeconds);
  std::printf("playing, covered:     %6.2f %% of one core over %.0f s (%.3f of uncovered)\n", covered, measureSeconds,
              playing > 0 ? covered / playing : 0.0);
  std::fflush(stdout);

  std::vector<double> firstFrames;
  int blackSamples = 0;
  for (int round = 0; round < rounds; ++round) {
    // Each round destroys the cover, counts every poll that finds the centre black, and times
    // until a new /drawn request, then covers again and waits for the next hidden report.
    const int drawnBefore = server.requestCount("/drawn");
    const double start = now();
    XDestroyWindow(x, window);
    XSync(x, False);
    const bool drawn = waitFor(
        [&] {
          if (centrePixel(x) == 0) ++blackSamples;
          return server.requestCount("/drawn") > drawnBefore;
        },
        30);
    // A round that drew nothing within 30 s adds no time, so the figures cover only the rounds
    // that drew.
    if (drawn) firstFrames.push_back((now() - start) * 1000);
    waitFor([] { return false; }, 2);
    const int hiddenBefore = server.requestCount("/visibility/hidden");
    window = cover(x);
    waitFor([&] { return server.requestCount("/visibility/hidden") > hiddenBefore; }, 30);
    waitFor([] { return false; }, 1);
  }
  // Sorted so front, back and size/2 give min, max and median; with an even count size/2 is the
  // upper of the two middle values.
  std::sort(firstFrames.begin(), firstFrames.end());
  if (!firstFrames.empty()) {
    std::printf("first frame after uncovering (window gone to the page's first animation frame), %zu rounds: "
                "min %.0f ms, median %.0f ms, max %.0f ms; black samples at the centre: %d\n",
                firstFrames.size(), firstFrames.front(), firstFrames[firstFrames.size() / 2], firstFrames.back(), blackSamples);
  }
  std::printf("pause events the page heard: %d; load average at the end: %s\n", server.requestCount("/event/pause"),
              loadAverage().c_str());
  // SIGTERM, then up to 30 s for the program to exit, before the X connection closes.
  orvelle->signal(SIGTERM);
  orvelle->waitForExit(30);
  XCloseDisplay(x);
  return 0;
}
