// What each extra display costs: 1, 2 and 4 wallpaper renderers showing the
// same page (the built-in one unless --page), each in a 1920x1080 window of
// its own side by side on one wide virtual screen, with the pages sharing one
// web process (as the program does) and with a web process per page
// (ORVELLE_WEB_PROCESS_PER_PAGE=1, as before), all in one run.
//
// Each phase runs in a fresh child process (this program with --show N), so
// no phase inherits another's heap; the whole tree below it is measured: its
// own process, the web and network processes, the sandbox's helpers. Memory is
// the footprint Pss_Anon + Pss_Shmem + SwapPss of smaps_rollup, processor the
// percent of one core over the measured interval.
//
// Usage: ExtraDisplayBench [--settle-seconds 10] [--measure-seconds 20] [--page URL]
//        ExtraDisplayBench --show N [--page URL]   (one phase; prints "ready" once every page loaded)

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Interruptible.h"
#include "Platform/GLibScheduler.h"
#include "ProcessUsage.h"
#include "Web/Linux/SharedWebContext.h"
#include "Web/Linux/WebWallpaperRenderer.h"
#include "fixtures/ChildProcess.h"

namespace {

using namespace orvelle;
using namespace orvelle::bench;
using orvelle::testing::ChildProcess;

constexpr int displayWidth = 1920;
constexpr int displayHeight = 1080;

class IgnoringOpener final : public UrlOpener {
 public:
  void open(const std::string&) override {}
};

// Kibibytes to mebibytes: 2048 gives 2.0.
double mebibytes(long long kibibytes) { return static_cast<double>(kibibytes) / 1024.0; }

// One phase: `count` displays side by side until SIGTERM.
int show(int count, const std::string& page) {
  // Keeps GTK from starting its accessibility bridge, so no such connection is added to the
  // measured tree.
  setenv("NO_AT_BRIDGE", "1", 1);
  // Unlike gtk_init, this returns false instead of exiting when no display can be opened.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  endEarlyOnSignals();
  gchar* folder = g_dir_make_tmp("orvelle-bench-XXXXXX", nullptr);
  const std::string base = folder ? folder : "/tmp";
  g_free(folder);
  {
    SharedWebContext context(base + "/data", base + "/cache");
    GLibScheduler scheduler;
    IgnoringOpener opener;
    ExternalAddressLauncher launcher(opener, scheduler);
    std::vector<std::unique_ptr<WebWallpaperRenderer>> renderers;
    std::vector<GtkWidget*> windows;
    for (int i = 0; i < count; ++i) {
      WallpaperEnvironment environment;
      environment.screenWidth = displayWidth;
      environment.screenHeight = displayHeight;
      // Identifiers run BENCH-1 to BENCH-N, one per display.
      environment.displayIdentifier = "BENCH-" + std::to_string(i + 1);
      renderers.push_back(std::make_unique<WebWallpaperRenderer>(context, environment, page, scheduler, launcher));
      GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
      gtk_window_set_default_size(GTK_WINDOW(window), displayWidth, displayHeight);
      // Window i starts at x = i * 1920, the fourth at 5760, so the windows lie side by side on
      // the wide screen.
      gtk_window_move(GTK_WINDOW(window), i * displayWidth, 0);
      gtk_container_add(GTK_CONTAINER(window), renderers.back()->container());
      gtk_widget_show_all(window);
      windows.push_back(window);
      renderers.back()->load(page);
    }
    // True only when every renderer has finished loading, within 120 s overall.
    const bool loaded = waitFor([&] {
      for (const auto& renderer : renderers) {
        if (!renderer->core().hasFinishedLoadingContent()) return false;
      }
      return true;
    }, 120);
    if (!loaded) {
      std::fprintf(stderr, "the pages did not finish loading\n");
    } else {
      // measure() waits for exactly this line on standard output; the flush sends it at once,
      // since output to a pipe is otherwise buffered.
      std::printf("ready\n");
      std::fflush(stdout);
      while (!interrupted) runFor(1);
    }
    // Renderers are destroyed before the windows holding their widgets.
    renderers.clear();
    for (GtkWidget* window : windows) gtk_widget_destroy(window);
    runFor(0.5);
  }
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return 0;
}

// One measured configuration: pages in a shared web process or one per page, and how many
// displays.
struct Phase {
  bool shared = true;
  int displays = 1;
  // Counts tree processes whose name starts with "WebKitWebProces".
  int webContentProcesses = 0;
  ProportionalMemory memory;
  ProportionalMemory webMemory;
  double processor = 0;
  // False when the child never became ready or a signal arrived; the summary skips such phases.
  bool measured = false;
};

void measure(Phase& phase, const std::string& self, const std::string& page, double settle, double seconds) {
  // The variable is set to an empty value for the shared mode and to "1" for a web process per
  // page.
  std::map<std::string, std::string> environment{{"ORVELLE_WEB_PROCESS_PER_PAGE", phase.shared ? "" : "1"}};
  ChildProcess child({self, "--show", std::to_string(phase.displays), "--page", page}, environment, "extra-display-bench");
  if (!child.waitForStandardOutput("ready", 180)) {
    std::fprintf(stderr, "phase with %d displays did not get ready:\n%s\n", phase.displays, child.standardError().c_str());
    return;
  }
  runFor(settle);
  // The tree is listed after the settle time, so processor time counts only processes present
  // then; memory later uses a fresh listing.
  const auto processes = processTree(child.pid());
  const auto before = processorSample(processes);
  const double start = now();
  runFor(seconds);
  const auto after = processorSample(processes);
  phase.processor = processorPercent(before, after, now() - start);
  for (const auto& process : processTree(child.pid())) {
    ProportionalMemory memory;
    if (!readProportionalMemory(process.pid, memory)) continue;
    phase.memory += memory;
    // rfind at position 0 tests for a prefix.
    if (process.name.rfind("WebKitWebProces", 0) == 0) {
      phase.webMemory += memory;
      ++phase.webContentProcesses;
    }
  }
  phase.measured = !interrupted;
  std::printf("%-9s %d display%s: %d web content process%s, footprint %7.1f MiB (web processes %7.1f), Pss %7.1f MiB, "
              "processor %6.2f %% of one core; load average %s\n",
              phase.shared ? "shared" : "per page", phase.displays, phase.displays == 1 ? " " : "s", phase.webContentProcesses,
              phase.webContentProcesses == 1 ? "  " : "es", mebibytes(phase.memory.footprint()), mebibytes(phase.webMemory.footprint()),
              mebibytes(phase.memory.pss), phase.processor, loadAverage().c_str());
  std::fflush(stdout);
  // The child runs its display until SIGTERM, then gets up to 30 s to clean up.
  child.signal(SIGTERM);
  child.waitForExit(30);
}

}  // namespace

int main(int argc, char** argv) {
  double settle = 10;
  double seconds = 20;
  int showCount = 0;
  std::string page = "file://" + std::string(ORVELLE_SOURCE_RESOURCES_DIR) + "/BuiltInWallpaper.html";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--settle-seconds" && i + 1 < argc) settle = std::atof(argv[++i]);
    else if (argument == "--measure-seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (argument == "--page" && i + 1 < argc) page = argv[++i];
    else if (argument == "--show" && i + 1 < argc) showCount = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
      return 2;
    }
  }
  // With --show the program only runs one phase; the parent starts it this way.
  if (showCount > 0) return show(showCount, page);

  endEarlyOnSignals();
  // The resolved path of this executable, so every phase runs the very same binary.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  std::printf("load average at start: %s\npage: %s; %.0f s to settle, %.0f s measured per phase\n", loadAverage().c_str(),
              page.c_str(), settle, seconds);
  std::vector<Phase> phases;
  // Per page first, then shared, each with 1, 2 and 4 displays: six phases; skipped ones are kept,
  // marked unmeasured.
  for (const bool shared : {false, true}) {
    for (const int displays : {1, 2, 4}) {
      Phase phase;
      phase.shared = shared;
      phase.displays = displays;
      if (!interrupted) measure(phase, self, page, settle, seconds);
      phases.push_back(phase);
    }
  }

  std::printf("\n== summary ==\n");
  std::printf("%-9s %8s %12s %12s %12s %16s %16s\n", "", "displays", "footprint", "web procs", "processor", "per extra display",
              "processor each");
  for (const bool shared : {false, true}) {
    const Phase* one = nullptr;
    for (const auto& phase : phases) {
      if (phase.shared != shared || !phase.measured) continue;
      // Phases are stored in the order 1, 2, 4, so the one-display baseline is found before the
      // phases compared against it.
      if (phase.displays == 1) one = &phase;
      std::string extra = "—";
      // Memory added per extra display: 300 MiB for one and 450 MiB for four give (450 - 300) / 3
      // = +50.0 MiB; a dash is shown without a baseline.
      if (one && phase.displays > 1) {
        char text[64];
        std::snprintf(text, sizeof text, "%+.1f MiB",
                      mebibytes(phase.memory.footprint() - one->memory.footprint()) / (phase.displays - 1));
        extra = text;
      }
      // The last column divides the phase's processor figure evenly over its displays.
      std::printf("%-9s %8d %8.1f MiB %8.1f MiB %10.2f %% %16s %14.2f %%\n", shared ? "shared" : "per page", phase.displays,
                  mebibytes(phase.memory.footprint()), mebibytes(phase.webMemory.footprint()), phase.processor, extra.c_str(),
                  phase.processor / phase.displays);
    }
  }
  std::printf("load average at the end: %s\n", loadAverage().c_str());
  return 0;
}
