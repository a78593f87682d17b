// What the web engine's compositing mode costs: the same page in one
// 1920x1080 wallpaper renderer with the mode on (the engine's default) and off
// (what desktops without a compositing manager get), one after the other in
// one run. Reports percent of one core for this process plus its web
// processes, and their memory. With --screenshots PREFIX it saves the screen
// of each mode as PREFIX-on.png and PREFIX-off.png.
// Usage: CompositingModeBench [--seconds N] [--warm-up N] [--screenshots PREFIX] PAGE-ADDRESS...

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Interruptible.h"
#include "ProcessUsage.h"
#include "Platform/GLibScheduler.h"
#include "Web/Linux/SharedWebContext.h"
#include "Web/Linux/WebWallpaperRenderer.h"

namespace {

using namespace orvelle;
using namespace orvelle::bench;

// Answers every request to open an address by doing nothing, so a link the page opens during a
// phase launches no other program.
class IgnoringOpener final : public UrlOpener {
 public:
  void open(const std::string&) override {}
};

// Saves the whole root window to `path` by running `import` from PATH and waiting for it to exit;
// neither the exit status nor a spawn error is looked at, so without the tool no file appears and
// nothing is printed.
void screenshot(const std::string& path) {
  gchar* argv[] = {const_cast<gchar*>("import"), const_cast<gchar*>("-window"), const_cast<gchar*>("root"),
                   const_cast<gchar*>(path.c_str()), nullptr};
  g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Results of one phase: `percent` covers this process and its descendants, `ownPercent` this
// process alone; `own` is this process's memory, `web` the sum over every other process in the
// tree.
struct Figures {
  double percent = 0;
  double ownPercent = 0;
  ProportionalMemory own;
  ProportionalMemory web;
};

// Builds a renderer in `mode`, loads the page and lets it warm up, then samples processor time
// over `seconds` and memory at the end, and tears everything down before returning.
Figures measurePhase(const std::string& base, const std::string& page, WebCompositingMode mode, double warmUp, double seconds,
                     const std::string& shotPrefix) {
  Figures figures;
  // A context of its own per phase: a fresh web process, so memory compares.
  SharedWebContext context(base + "/data-" + webCompositingModeName(mode), base + "/cache-" + webCompositingModeName(mode));
  // Set before the renderer is built, so the page loads with this mode in effect.
  context.setCompositingMode(mode);
  GLibScheduler scheduler;
  IgnoringOpener opener;
  ExternalAddressLauncher launcher(opener, scheduler);
  WallpaperEnvironment environment;
  environment.screenWidth = 1920;
  environment.screenHeight = 1080;
  environment.displayIdentifier = "BENCH";
  auto renderer = std::make_unique<WebWallpaperRenderer>(context, environment, std::nullopt, scheduler, launcher);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_container_add(GTK_CONTAINER(window), renderer->container());
  gtk_widget_show_all(window);
  renderer->load(page);
  // A page still loading after 60 s is reported but measured anyway.
  if (!waitFor([&] { return renderer->core().hasFinishedLoadingContent(); }, 60)) {
    std::fprintf(stderr, "%s did not finish loading\n", page.c_str());
  }
  // The warm-up lies before the first sample, so the load and its first frames are not counted.
  runFor(warmUp);
  if (!shotPrefix.empty()) screenshot(shotPrefix + "-" + webCompositingModeName(mode) + ".png");

  const auto before = processorSample(processTree(getpid()));
  const gint64 start = g_get_monotonic_time();
  runFor(seconds);
  // The interval is measured rather than taken from `seconds`, so time the loop overran is in the
  // divisor too.
  const double elapsed = static_cast<double>(g_get_monotonic_time() - start) / G_USEC_PER_SEC;
  const auto tree = processTree(getpid());
  const auto after = processorSample(tree);
  // For example, 3 s of processor time over an elapsed 20 s is 15 % of one core.
  figures.percent = processorPercent(before, after, elapsed);
  // The same calculation over one-entry maps holding only this process's two samples.
  figures.ownPercent = processorPercent({{getpid(), before.at(getpid())}}, {{getpid(), after.at(getpid())}}, elapsed);
  for (const auto& process : tree) {
    ProportionalMemory memory;
    // A process whose memory cannot be read, such as one that has just exited, is left out rather
    // than ending the phase.
    if (!readProportionalMemory(process.pid, memory)) continue;
    (process.pid == getpid() ? figures.own : figures.web) += memory;
  }
  // The renderer's widget leaves the window before the renderer is destroyed, and the window goes
  // last.
  gtk_container_remove(GTK_CONTAINER(window), renderer->container());
  renderer.reset();
  gtk_widget_destroy(window);
  // A second of main loop lets the teardown's pending work run before the next phase starts.
  runFor(1);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  endEarlyOnSignals();
  double seconds = 20;
  double warmUp = 5;
  std::string shotPrefix;
  std::vector<std::string> pages;
  // An option counts only when a value follows it; any other argument, or an option given last, is
  // taken as a page address.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      // std::atof yields 0 for text that is not a number.
      seconds = std::atof(argv[++i]);
    } else if (argument == "--warm-up" && i + 1 < argc) {
      warmUp = std::atof(argv[++i]);
    } else if (argument == "--screenshots" && i + 1 < argc) {
      shotPrefix = argv[++i];
    } else {
      pages.push_back(argument);
    }
  }
  if (pages.empty()) {
    std::fprintf(stderr, "usage: %s [--seconds N] [--warm-up N] [--screenshots PREFIX] PAGE-ADDRESS...\n", argv[0]);
    return 2;
  }
  // Data and cache folders for every phase go under this folder, with /tmp in its place if it
  // cannot be made; it is removed recursively at the end.
  gchar* folder = g_dir_make_tmp("orvelle-bench-XXXXXX", nullptr);
  const std::string base = folder ? folder : "/tmp";
  g_free(folder);

  std::printf("load average at the start: %s\n", loadAverage().c_str());
  std::printf("%-14s %-4s %9s %9s %12s %12s\n", "page", "mode", "% core", "own %", "own MiB", "web MiB");
  for (const auto& page : pages) {
    const std::string name = std::filesystem::path(page).stem().string();
    const std::string prefix = shotPrefix.empty() ? "" : shotPrefix + "-" + name;
    Figures on, off;
    for (auto mode : {WebCompositingMode::on, WebCompositingMode::off}) {
      // After a signal the remaining modes are skipped and their figures stay zero.
      if (interrupted) break;
      auto& figures = mode == WebCompositingMode::on ? on : off;
      figures = measurePhase(base, page, mode, warmUp, seconds, prefix);
      std::printf("%-14s %-4s %8.2f%% %8.2f%% %12.1f %12.1f   (footprints: Pss_Anon+Pss_Shmem+SwapPss)\n", name.c_str(),
                  webCompositingModeName(mode), figures.percent, figures.ownPercent, figures.own.footprint() / 1024.0,
                  figures.web.footprint() / 1024.0);
      std::fflush(stdout);
    }
    // For example, 10 % on and 25 % off give 2.50; a zero "on" figure prints 0 instead of
    // dividing.
    std::printf("%-14s off/on processor %.2f, web memory %.2f\n", name.c_str(), on.percent > 0 ? off.percent / on.percent : 0.0,
                on.web.footprint() > 0 ? static_cast<double>(off.web.footprint()) / on.web.footprint() : 0.0);
  }
  std::printf("load average at the end: %s\n", loadAverage().c_str());
  std::error_code ignored;
  // The error_code overload reports a failed removal there instead of throwing.
  std::filesystem::remove_all(base, ignored);
  return 0;
}
