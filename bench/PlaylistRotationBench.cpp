// Memory of the real program over many playlist rotations: a folder of
// pictures (made here) is the shared playlist on one 1920x1080 virtual
// display, and `orvelle next` moves it on, each turn awaited until the page
// shown changed. The program and every process below it are sampled (PSS and
// footprint) as it goes, with the least-squares slope per rotation after a
// warm-up.
//
// Usage: PlaylistRotationBench [--rotations 100] [--warm-up 10] [--sample-every 10] [--pictures 5]

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Interruptible.h"
#include "Platform/GLibHandles.h"
#include "ProcessUsage.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace {

using namespace orvelle;
using namespace orvelle::bench;
using orvelle::testing::ChildProcess;
using orvelle::testing::DBusMock;
using orvelle::testing::DBusTestBus;
using orvelle::testing::OrvelleProcessHarness;
using orvelle::testing::TemporaryFolder;
using orvelle::testing::VirtualDisplay;

// Sums the smaps_rollup readings of `root` and every process below it. A process that ends or
// cannot be read between the tree walk and its read is skipped, so a helper that vanishes lowers
// the total instead of failing the run.
ProportionalMemory treeMemory(pid_t root) {
  ProportionalMemory total;
  for (const auto& process : processTree(root)) {
    ProportionalMemory memory;
    if (readProportionalMemory(process.pid, memory)) total += memory;
  }
  return total;
}

// Least-squares slope of y over x: (n·Σxy − Σx·Σy) / (n·Σx² − (Σx)²). For example, x = 10, 20 and
// y = 100, 120 give (2·3400 − 30·220) / (2·500 − 900) = 200 / 100 = 2 per unit of x. Fewer than
// two points, or all x equal (a zero denominator), give 0. `y` must be at least as long as `x`.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() < 2) return 0;
  const double n = static_cast<double>(x.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  const double denominator = n * sxx - sx * sx;
  return denominator != 0 ? (n * sxy - sx * sy) / denominator : 0;
}

// Counts matches that do not overlap, because each search resumes after the end of the last match:
// "aaaa" holds "aa" twice, not three times.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Writes a 1920x1080 PNG filled with one colour packed as 0xRRGGBBAA; false when it cannot be
// saved.
bool writePicture(const std::string& path, guint32 rgba) {
  auto picture = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1920, 1080));
  gdk_pixbuf_fill(picture.get(), rgba);
  return gdk_pixbuf_save(picture.get(), path.c_str(), "png", nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  int rotations = 100;
  int warmUp = 10;
  int sampleEvery = 10;
  int pictures = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--rotations" && i + 1 < argc) rotations = std::atoi(argv[++i]);
    else if (argument == "--warm-up" && i + 1 < argc) warmUp = std::atoi(argv[++i]);
    else if (argument == "--sample-every" && i + 1 < argc) sampleEvery = std::max(1, std::atoi(argv[++i]));
    else if (argument == "--pictures" && i + 1 < argc) pictures = std::max(2, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
      return 2;
    }
  }
  endEarlyOnSignals();
  std::printf("load average at start: %s\n", loadAverage().c_str());

  VirtualDisplay display(1920, 1080);
  DBusTestBus bus;
  if (!display.isRunning() || !bus.isRunning()) {
    std::fprintf(stderr, "no virtual display or private buses\n");
    return 1;
  }
  auto logind = DBusMock::logindWithSession(bus);
  if (!logind->isRunning()) return 1;

  TemporaryFolder folder;
  for (int index = 0; index < pictures; ++index) {
    // Fully opaque, with green at 0 and red and blue varying with the index (the % binds before
    // the subtraction). Index 1 gives red 40 and blue 225, so 0x2800e1ff.
    const guint32 colour = 0x000000ffu | (static_cast<guint32>(index * 40 % 256) << 24) | (static_cast<guint32>(255 - index * 30 % 256) << 8);
    if (!writePicture(folder.file("picture-" + std::to_string(index) + ".png"), colour)) return 1;
  }
  OrvelleProcessHarness harness;
  // The playlist is the one folder of pictures, and the address is left empty.
  harness.storePreferences(R"({"wallpaperAddress":"","wallpaperPlaylist":[")" + folder.path() + R"("]})");
  auto variables = harness.x11Environment(display, "c1");
  // Asks Mesa for software rendering on the virtual display.
  variables["LIBGL_ALWAYS_SOFTWARE"] = "1";
  const auto started = OrvelleProcessHarness::launch(variables, "orvelle-bench");
  ChildProcess& orvelle = *started;
  const pid_t pid = orvelle.pid();
  // Prints the program's stderr to help diagnosis, stops the program with SIGTERM (waiting up to
  // 30 s), and returns 1 so main can return it.
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s\n--- orvelle stderr ---\n%s\n", what, orvelle.standardError().c_str());
    orvelle.signal(SIGTERM);
    orvelle.waitForExit(30);
    return 1;
  };
  // The log line for the wallpaper window marks the program as ready; it gets 60 s to appear.
  if (!waitFor([&] { return orvelle.standardError().find("wallpaper window added for display") != std::string::npos; }, 60)) {
    return fail("the program did not put up a wallpaper window");
  }
  runFor(5);

  // A rotation is confirmed by counting this phrase in the program's stderr: one occurrence more
  // than before the `next` command means the page changed.
  const std::string switched = "switches wallpaper";
  std::vector<double> turns, pss, footprint;
  const ProportionalMemory atStart = treeMemory(pid);
  std::printf("at start: Pss %.1f MiB, footprint %.1f MiB\n", atStart.pss / 1024.0, atStart.footprint() / 1024.0);
  std::printf("%9s %10s %14s\n", "rotation", "Pss MiB", "footprint MiB");
  for (int turn = 1; turn <= warmUp + rotations && !interrupted; ++turn) {
    // Counted before `next` is launched, so a switch logged right after the launch is not missed.
    const std::size_t before = occurrences(orvelle.standardError(), switched);
    ChildProcess next({ORVELLE_BINARY, "next"}, variables, "orvelle-next");
    const auto status = next.waitForExit(30);
    // No exit status within 30 s, an end by signal, or a non-zero exit ends the run.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return fail("orvelle next failed");
    if (!waitFor([&] { return occurrences(orvelle.standardError(), switched) > before; }, 30)) return fail("the page did not change");
    runFor(0.3);  // the picture is shown and the old page let go
    // Warm-up turns are never sampled. After them, every sampleEvery-th turn counted from the end
    // of warm-up is sampled: with warm-up 10 and sample-every 10, turns 20, 30, … are sampled as
    // rotations 10, 20, …. A last rotation that is not such a multiple is not sampled.
    if (turn <= warmUp || (turn - warmUp) % sampleEvery != 0) continue;
    const ProportionalMemory memory = treeMemory(pid);
    turns.push_back(turn - warmUp);
    pss.push_back(static_cast<double>(memory.pss));
    footprint.push_back(static_cast<double>(memory.footprint()));
    std::printf("%9d %10.1f %14.1f\n", turn - warmUp, memory.pss / 1024.0, memory.footprint() / 1024.0);
  }
  // Prints 0 when fewer than two samples were taken.
  std::printf("slope per rotation after %d warm-up rotations: Pss %+.2f KiB, footprint %+.2f KiB\n", warmUp, slope(turns, pss),
              slope(turns, footprint));
  std::printf("load average at end: %s\n", loadAverage().c_str());
  orvelle.signal(SIGTERM);
  orvelle.waitForExit(30);
  // Exits with 1 when `interrupted` cut the loop short, so a partial run does not look complete.
  return interrupted ? 1 : 0;
}
