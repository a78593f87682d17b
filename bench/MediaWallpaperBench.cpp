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
//   then each picture (PNG, JPEG) as the wallpaper, and in a bare WebKitGTK
//   window (BareWebWindow) for comparison.
//
// Budgets: playing <= 1.3 x playbin; paused <= 1 %; a picture <= 0.3 %.
//
// Each side's frames really shown are counted on the screen while it is
// measured (a small region sampled about 150 times a second, a change counted
// as a frame), so a side that drops frames is not read as cheaper; the cost is
// also given per shown frame a second. The busiest threads of each tree are
// printed, to tell decoding from drawing.
//
// Usage: MediaWallpaperBench [--video-seconds 60] [--measure-seconds 20]
//                            [--settle-seconds 5] [--rounds 2] [--picture-seconds 60]
//
// A picture is measured over a longer window (60 s, after 15 s to settle): at
// rest the tree wakes a few times a minute (the engine's memory checks), and a
// short window reads one clock tick more or less as 0.1 % of a core.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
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

// Frames shown: a 256x64 region in the middle of the screen, read on a
// connection of its own about 150 times a second; each change is a new frame.
class ShownFrameCounter {
 public:
  explicit ShownFrameCounter(const std::string& displayName)
      : worker_([this, displayName] {
          Display* x = XOpenDisplay(displayName.c_str());
          if (!x) return;
          std::size_t last = 0;
          while (!stop_) {
            XImage* image = XGetImage(x, DefaultRootWindow(x), width / 2 - 128, height / 2 - 32, 256, 64, AllPlanes, ZPixmap);
            if (image) {
              std::size_t hash = 1469598103934665603ULL;
              for (int y = 0; y < 64; y += 3) {
                for (int column = 0; column < 256; column += 5) hash = (hash ^ XGetPixel(image, column, y)) * 1099511628211ULL;
              }
              XDestroyImage(image);
              if (hash != last) ++changes_;
              last = hash;
            }
            usleep(6500);
          }
          XCloseDisplay(x);
        }),
        start_(now()) {}
  // Frames a second shown since construction.
  double stop() {
    stop_ = true;
    worker_.join();
    const double elapsed = now() - start_;
    return elapsed > 0 && changes_ > 0 ? static_cast<double>(changes_ - 1) / elapsed : 0;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> changes_{0};
  std::thread worker_;
  double start_;
};

// Processor ticks of every thread of a tree, keyed by "process/thread" names.
struct ThreadTicks {
  std::string name;
  long long ticks = 0;
};
std::map<pid_t, ThreadTicks> threadSample(const std::vector<ProcessInfo>& processes) {
  std::map<pid_t, ThreadTicks> sample;
  for (const auto& process : processes) {
    const std::string folder = "/proc/" + std::to_string(process.pid) + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (!tasks) continue;
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream stat(folder + "/" + entry->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const auto open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::vector<std::string> fields;
      std::string field;
      for (char c : line.substr(close + 2)) {
        if (c == ' ') {
          fields.push_back(field);
          field.clear();
        } else {
          field += c;
        }
      }
      if (fields.size() < 13) continue;
      const std::string threadName = line.substr(open + 1, close - open - 1);
      sample[std::atoi(entry->d_name)] = {process.name + "/" + threadName, std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())};
    }
    closedir(tasks);
  }
  return sample;
}

// The busiest threads between two samples, "name 12.3 %" each.
std::string busiestThreads(const std::map<pid_t, ThreadTicks>& before, const std::map<pid_t, ThreadTicks>& after, double seconds,
                           std::size_t count = 6) {
  std::vector<std::pair<double, std::string>> rows;
  const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& [tid, later] : after) {
    const auto earlier = before.find(tid);
    if (earlier == before.end()) continue;
    const double percent = 100.0 * static_cast<double>(later.ticks - earlier->second.ticks) / ticksPerSecond / seconds;
    if (percent > 0) rows.emplace_back(percent, later.name);
  }
  std::sort(rows.rbegin(), rows.rend());
  std::string text;
  for (std::size_t i = 0; i < rows.size() && i < count; ++i) {
    char part[96];
    std::snprintf(part, sizeof part, "%s%s %.1f %%", text.empty() ? "" : ", ", rows[i].second.c_str(), rows[i].first);
    text += part;
  }
  return text;
}

// One measurement of a playing tree: its processor use, the frames shown and
// where the processor went.
struct PlayingFigure {
  double percent = 0;
  double own = 0;
  double framesPerSecond = 0;
  std::string threads;
};
PlayingFigure measurePlaying(pid_t root, double seconds, const std::string& displayName) {
  const auto processes = processTree(root);
  const auto threadsBefore = threadSample(processes);
  const auto before = processorSample(processes);
  ShownFrameCounter frames(displayName);
  const double start = now();
  runFor(seconds);
  PlayingFigure figure;
  figure.framesPerSecond = frames.stop();
  const auto after = processorSample(processes);
  const auto threadsAfter = threadSample(processes);
  const double elapsed = now() - start;
  figure.percent = processorPercent(before, after, elapsed);
  if (before.count(root) && after.count(root)) figure.own = processorPercent({{root, before.at(root)}}, {{root, after.at(root)}}, elapsed);
  figure.threads = busiestThreads(threadsBefore, threadsAfter, elapsed);
  return figure;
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
  XInitThreads();
  double videoSeconds = 60;
  double measureSeconds = 20;
  double settleSeconds = 5;
  int rounds = 2;
  double pictureSeconds = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--video-seconds" && i + 1 < argc) videoSeconds = std::atof(argv[++i]);
    else if (argument == "--measure-seconds" && i + 1 < argc) measureSeconds = std::atof(argv[++i]);
    else if (argument == "--settle-seconds" && i + 1 < argc) settleSeconds = std::atof(argv[++i]);
    else if (argument == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (argument == "--picture-seconds" && i + 1 < argc) pictureSeconds = std::atof(argv[++i]);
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
    std::vector<double> playingFrames, playbinFrames;
  };
  std::map<std::string, VideoFigures> figures;
  for (const auto& video : videos) {
    if (!show(video.file)) return fail(std::string("orvelle set did not take the ") + video.label + " file");
    runFor(settleSeconds + 3);
    if (interrupted) return fail("interrupted");
    std::printf("%s: screen changing while the wallpaper plays: %s\n", video.label, screenChanges(x) ? "yes" : "NO");
    for (int round = 0; round < rounds && !interrupted; ++round) {
      auto& figure = figures[video.label];
      const auto playing = measurePlaying(pid, measureSeconds, display.name());
      figure.playing.push_back(playing.percent);
      figure.playingFrames.push_back(playing.framesPerSecond);
      std::printf("  round %d: wallpaper playing %6.2f %% (program %.2f %%, processes below it %.2f %%; %.1f frames a second shown; load %s)\n"
                  "           busiest threads: %s\n",
                  round + 1, playing.percent, playing.own, playing.percent - playing.own, playing.framesPerSecond, loadAverage().c_str(),
                  playing.threads.c_str());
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
      const auto played = measurePlaying(playbin.pid(), measureSeconds, display.name());
      figure.playbin.push_back(played.percent);
      figure.playbinFrames.push_back(played.framesPerSecond);
      const bool stillRunning = !playbin.hasExited();
      std::printf("  round %d: playbin           %6.2f %% (%.1f frames a second shown; load %s)%s%s\n"
                  "           busiest threads: %s\n",
                  round + 1, played.percent, played.framesPerSecond, loadAverage().c_str(), changing ? "" : " SCREEN NOT CHANGING",
                  stillRunning ? "" : " ENDED EARLY", played.threads.c_str());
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
    runFor(std::max(settleSeconds + 3, 15.0));
    pictureFigures[picture.label] = treeProcessor(pid, pictureSeconds);
    std::printf("%s picture as the wallpaper: %.2f %% (load %s)\n", picture.label, pictureFigures[picture.label], loadAverage().c_str());
    std::fflush(stdout);
  }
  // The yardstick for a picture: a bare WebKitGTK window showing the same file.
  std::map<std::string, double> barePictureFigures;
  for (const auto& picture : pictures) {
    ChildProcess bare({ORVELLE_BARE_WEB_WINDOW, "file://" + picture.file}, variables, "orvelle-bench-bare");
    runFor(std::max(settleSeconds + 3, 15.0));
    barePictureFigures[picture.label] = treeProcessor(bare.pid(), pictureSeconds);
    std::printf("%s picture in a bare WebKitGTK window: %.2f %% (load %s)\n", picture.label, barePictureFigures[picture.label],
                loadAverage().c_str());
    std::fflush(stdout);
    bare.signal(SIGTERM);
    bare.waitForExit(10);
  }
  if (interrupted) return fail("interrupted");
  orvelle->signal(SIGTERM);
  const auto status = orvelle->waitForExit(30);
  XCloseDisplay(x);

  std::printf("\n== summary (percent of one core, whole process trees, %.0f s each, pictures %.0f s) ==\n", measureSeconds, pictureSeconds);
  for (const auto& video : videos) {
    const auto& figure = figures[video.label];
    const double ratio = mean(figure.playbin) > 0 ? mean(figure.playing) / mean(figure.playbin) : 0;
    std::printf("%-9s wallpaper playing %.2f [%s]; playbin %.2f [%s]; ratio %.2f (budget <= 1.3: %s)\n", video.label, mean(figure.playing),
                listed(figure.playing).c_str(), mean(figure.playbin), listed(figure.playbin).c_str(), ratio,
                ratio <= 1.3 ? "met" : "NOT MET");
    // The same work: percent of a core for each shown frame a second.
    const double wallpaperFrames = mean(figure.playingFrames), playbinFrames = mean(figure.playbinFrames);
    const double perFrame = wallpaperFrames > 0 && playbinFrames > 0 && mean(figure.playbin) > 0
                                ? (mean(figure.playing) / wallpaperFrames) / (mean(figure.playbin) / playbinFrames)
                                : 0;
    std::printf("%-9s frames a second shown: wallpaper %.1f [%s], playbin %.1f [%s]; ratio per shown frame %.2f\n", video.label,
                wallpaperFrames, listed(figure.playingFrames).c_str(), playbinFrames, listed(figure.playbinFrames).c_str(), perFrame);
    std::printf("%-9s wallpaper paused %.2f [%s] (budget <= 1 %%: %s)\n", video.label, mean(figure.paused), listed(figure.paused).c_str(),
                mean(figure.paused) <= 1.0 ? "met" : "NOT MET");
  }
  for (const auto& [label, value] : pictureFigures) {
    std::printf("%-9s picture %.2f (budget <= 0.3 %%: %s); bare WebKitGTK window %.2f\n", label.c_str(), value,
                value <= 0.3 ? "met" : "NOT MET", barePictureFigures[label]);
  }
  std::printf("load average at end: %s\n", loadAverage().c_str());
  const bool clean = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  if (!clean) std::printf("the program did not quit cleanly on SIGTERM\n");
  return clean ? 0 : 1;
}
