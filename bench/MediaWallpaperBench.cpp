// A person's own video or picture as the wallpaper against its budgets: the
// real orvelle program on one 1920x1080 Xvfb screen (software rendering,
// private buses, dbusmock's logind) showing a 1080p video this bench makes
// with gst-launch-1.0, against gst-launch-1.0's playbin playing the same file
// into a 1920x1080 X window on the same screen (ximagesink, audio to a fake
// sink). Whole process trees, percent of one core, alternating in one run:
//
//   for each video (VP8/WebM, H.264/MP4), for each round:
//     the wallpaper playing; paused by a session lock; playbin (while the
//     wallpaper stays paused); unlocked again
//   then each picture (PNG, JPEG) as the wallpaper.
//
// Budgets: playing <= 1.3 x playbin; paused <= 1 %; a picture <= 0.3 %.
//
// Usage: MediaWallpaperBench [--video-seconds 60] [--measure-seconds 20]
//                            [--settle-seconds 5] [--rounds 2]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Interruptible.h"
#include "ProcessUsage.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace {

using namespace orvelle::bench;
using orvelle::testing::ChildProcess;
using orvelle::testing::DBusMock;
using orvelle::testing::DBusTestBus;
using orvelle::testing::OrvelleProcessHarness;
using orvelle::testing::TemporaryFolder;
using orvelle::testing::VirtualDisplay;

constexpr int width = 1920;
constexpr int height = 1080;
const std::string sessionPath = "/org/freedesktop/login1/session/c1";
const std::string pausedLine = "playback decision: paused(Orvelle.PlaybackPauseReason.screenLocked)";
const std::string playingLine = "playback decision: playing";

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool runPipeline(const std::string& pipeline) {
  const std::string command = "gst-launch-1.0 -q " + pipeline;
  gint status = -1;
  GError* error = nullptr;
  if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, &error)) {
    std::fprintf(stderr, "cannot run gst-launch-1.0: %s\n", error ? error->message : "?");
    g_clear_error(&error);
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

// Percent of one core used by `root`'s tree over `seconds`; `own` gets the
// root's own share, so a figure says whether the program or its web
// processes spent it.
double treeProcessor(pid_t root, double seconds, double* own = nullptr) {
  const auto processes = processTree(root);
  const auto before = processorSample(processes);
  const double start = now();
  runFor(seconds);
  const auto after = processorSample(processes);
  const double elapsed = now() - start;
  if (own && before.count(root) && after.count(root)) {
    *own = processorPercent({{root, before.at(root)}}, {{root, after.at(root)}}, elapsed);
  }
  return processorPercent(before, after, elapsed);
}

// A cheap fingerprint of the whole screen, to see that it changes.
std::size_t screenHash(Display* x) {
  XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return 0;
  std::size_t hash = 1469598103934665603ULL;
  for (int y = 0; y < height; y += 7) {
    for (int column = 0; column < width; column += 13) hash = (hash ^ XGetPixel(image, column, y)) * 1099511628211ULL;
  }
  XDestroyImage(image);
  return hash;
}

bool screenChanges(Display* x) {
  const std::size_t first = screenHash(x);
  runFor(1);
  return screenHash(x) != first;
}

double mean(const std::vector<double>& values) {
  return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

std::string listed(const std::vector<double>& values) {
  std::string text;
  for (double value : values) {
    char number[32];
    std::snprintf(number, sizeof number, "%s%.2f", text.empty() ? "" : ", ", value);
    text += number;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  double videoSeconds = 60;
  double measureSeconds = 20;
  double settleSeconds = 5;
  int rounds = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--video-seconds" && i + 1 < argc) videoSeconds = std::atof(argv[++i]);
    else if (argument == "--measure-seconds" && i + 1 < argc) measureSeconds = std::atof(argv[++i]);
    else if (argument == "--settle-seconds" && i + 1 < argc) settleSeconds = std::atof(argv[++i]);
    else if (argument == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
      return 2;
    }
  }
  endEarlyOnSignals();
  std::printf("load average at start: %s\n", loadAverage().c_str());

  // The media: a moving test card with a running clock, 30 frames a second.
  TemporaryFolder media;
  const int frames = static_cast<int>(videoSeconds * 30);
  const std::string moving = "videotestsrc pattern=smpte horizontal-speed=8 num-buffers=" + std::to_string(frames) +
                             " ! video/x-raw,width=1920,height=1080,framerate=30/1 ! timeoverlay font-desc=\"Sans 48\" ! videoconvert";
  const std::string still = "videotestsrc pattern=smpte num-buffers=1 ! video/x-raw,width=1920,height=1080 ! videoconvert";
  struct Medium {
    const char* label;
    std::string file;
    std::string pipeline;
  };
  const std::vector<Medium> videos = {
      {"VP8/WebM", media.file("clip.webm"), moving + " ! vp8enc deadline=1 threads=2 ! webmmux ! filesink location=" + media.file("clip.webm")},
      {"H.264/MP4", media.file("clip.mp4"),
       moving + " ! video/x-raw,format=I420 ! x264enc speed-preset=superfast ! mp4mux ! filesink location=" + media.file("clip.mp4")},
  };
  const std::vector<Medium> pictures = {
      {"PNG", media.file("still.png"), still + " ! pngenc ! filesink location=" + media.file("still.png")},
      {"JPEG", media.file("still.jpg"), still + " ! jpegenc ! filesink location=" + media.file("still.jpg")},
  };
  const double making = now();
  for (const auto* list : {&videos, &pictures}) {
    for (const auto& medium : *list) {
      if (!runPipeline(medium.pipeline)) {
        std::fprintf(stderr, "could not make the %s file (gst-launch-1.0 with the good and ugly plugins, scripts/setup)\n", medium.label);
        return 1;
      }
    }
  }
  std::printf("media made in %.0f s: %.0f s of 1920x1080 at 30 fps\n", now() - making, videoSeconds);

  VirtualDisplay display(width, height);
  DBusTestBus bus;
  if (!display.isRunning() || !bus.isRunning()) {
    std::fprintf(stderr, "no virtual display or private buses\n");
    return 1;
  }
  auto logind = DBusMock::logindWithSession(bus);
  if (!logind->isRunning()) return 1;
  Display* x = XOpenDisplay(display.name().c_str());
  if (!x) return 1;

  OrvelleProcessHarness harness;
  harness.storePreferences(R"({"wallpaperAddress":")" + videos.front().file + R"(","mediaFit":"fill"})");
  auto variables = harness.x11Environment(display, "c1");
  variables["LIBGL_ALWAYS_SOFTWARE"] = "1";
  auto orvelle = OrvelleProcessHarness::launch(variables, "orvelle-bench");
  const pid_t pid = orvelle->pid();
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "%s\n--- orvelle stderr ---\n%s\n", what.c_str(), orvelle->standardError().c_str());
    orvelle->signal(SIGTERM);
    orvelle->waitForExit(30);
    XCloseDisplay(x);
    return 1;
  };
  if (!waitFor([&] { return orvelle->standardError().find("wallpaper window added for display") != std::string::npos; }, 90)) {
    return fail("the program did not put up a wallpaper window");
  }
  // `orvelle set FILE`, as a person types it.
  auto show = [&](const std::string& file) {
    ChildProcess command({ORVELLE_BINARY, "set", file}, variables, "orvelle-bench-set");
    const auto status = command.waitForExit(30);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  };
  std::size_t pausedSeen = occurrences(orvelle->standardError(), pausedLine);
  std::size_t playingSeen = occurrences(orvelle->standardError(), playingLine);
  auto lock = [&] {
    if (!logind->call(sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr)) return false;
    return waitFor([&] { return occurrences(orvelle->standardError(), pausedLine) > pausedSeen; }, 30) && (++pausedSeen, true);
  };
  auto unlock = [&] {
    if (!logind->call(sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr)) return false;
    return waitFor([&] { return occurrences(orvelle->standardError(), playingLine) > playingSeen; }, 30) && (++playingSeen, true);
  };

  struct VideoFigures {
    std::vector<double> playing, paused, playbin;
  };
  std::map<std::string, VideoFigures> figures;
  for (const auto& video : videos) {
    if (!show(video.file)) return fail(std::string("orvelle set did not take the ") + video.label + " file");
    runFor(settleSeconds + 3);
    if (interrupted) return fail("interrupted");
    std::printf("%s: screen changing while the wallpaper plays: %s\n", video.label, screenChanges(x) ? "yes" : "NO");
    for (int round = 0; round < rounds && !interrupted; ++round) {
      auto& figure = figures[video.label];
      double own = 0;
      figure.playing.push_back(treeProcessor(pid, measureSeconds, &own));
      std::printf("  round %d: wallpaper playing %6.2f %% (program %.2f %%, processes below it %.2f %%; load %s)\n", round + 1,
                  figure.playing.back(), own, figure.playing.back() - own, loadAverage().c_str());
      std::fflush(stdout);
      if (!lock()) return fail("the program did not pause on a session lock");
      runFor(settleSeconds);
      figure.paused.push_back(treeProcessor(pid, measureSeconds));
      std::printf("  round %d: wallpaper paused  %6.2f %% (load %s)\n", round + 1, figure.paused.back(), loadAverage().c_str());
      std::fflush(stdout);

      // The same file in GStreamer's own player, into a window of the same size.
      auto environment = variables;
      ChildProcess playbin({"gst-launch-1.0", "-q", "playbin", "uri=file://" + video.file, "video-sink=ximagesink", "audio-sink=fakesink"},
                           environment, "orvelle-bench-playbin");
      runFor(settleSeconds);
      const bool changing = screenChanges(x);
      figure.playbin.push_back(treeProcessor(playbin.pid(), measureSeconds));
      const bool stillRunning = !playbin.hasExited();
      std::printf("  round %d: playbin           %6.2f %% (load %s)%s%s\n", round + 1, figure.playbin.back(), loadAverage().c_str(),
                  changing ? "" : " SCREEN NOT CHANGING", stillRunning ? "" : " ENDED EARLY");
      std::fflush(stdout);
      playbin.signal(SIGTERM);
      playbin.waitForExit(10);
      if (!unlock()) return fail("the program did not resume on unlock");
      runFor(settleSeconds);
    }
  }

  std::map<std::string, double> pictureFigures;
  for (const auto& picture : pictures) {
    if (!show(picture.file)) return fail(std::string("orvelle set did not take the ") + picture.label + " file");
    runFor(settleSeconds + 3);
    pictureFigures[picture.label] = treeProcessor(pid, measureSeconds);
    std::printf("%s picture as the wallpaper: %.2f %% (load %s)\n", picture.label, pictureFigures[picture.label], loadAverage().c_str());
    std::fflush(stdout);
  }
  if (interrupted) return fail("interrupted");
  orvelle->signal(SIGTERM);
  const auto status = orvelle->waitForExit(30);
  XCloseDisplay(x);

  std::printf("\n== summary (percent of one core, whole process trees, %.0f s each) ==\n", measureSeconds);
  for (const auto& video : videos) {
    const auto& figure = figures[video.label];
    const double ratio = mean(figure.playbin) > 0 ? mean(figure.playing) / mean(figure.playbin) : 0;
    std::printf("%-9s wallpaper playing %.2f [%s]; playbin %.2f [%s]; ratio %.2f (budget <= 1.3: %s)\n", video.label, mean(figure.playing),
                listed(figure.playing).c_str(), mean(figure.playbin), listed(figure.playbin).c_str(), ratio,
                ratio <= 1.3 ? "met" : "NOT MET");
    std::printf("%-9s wallpaper paused %.2f [%s] (budget <= 1 %%: %s)\n", video.label, mean(figure.paused), listed(figure.paused).c_str(),
                mean(figure.paused) <= 1.0 ? "met" : "NOT MET");
  }
  for (const auto& [label, value] : pictureFigures) {
    std::printf("%-9s picture %.2f (budget <= 0.3 %%: %s)\n", label.c_str(), value, value <= 0.3 ? "met" : "NOT MET");
  }
  std::printf("load average at end: %s\n", loadAverage().c_str());
  const bool clean = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  if (!clean) std::printf("the program did not quit cleanly on SIGTERM\n");
  return clean ? 0 : 1;
}
