// Still-frame cost on a real 1920x1080 web view showing the built-in page:
// how long captureStillFrame keeps the main loop busy, synchronously and until
// its completion runs, playing (snapshot + PNG encoding) and paused (the frozen
// frame encoded at once); and how long a pause takes to show its frozen frame.
//
// Counters: sync_ms is the synchronous part of the call; total time (the
// reported Time, manual) runs until the completion; longest_dispatch_ms is the
// longest single main-loop dispatch meanwhile (the longest the loop could not
// answer anything else; the worst of all iterations, and mean_longest_dispatch_ms
// the mean of each iteration's longest); main_thread_cpu_ms is the main thread's processor time.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/GLibScheduler.h"
#include "Web/Linux/SharedWebContext.h"
#include "Web/Linux/WebWallpaperRenderer.h"

namespace {

using namespace orvelle;

class IgnoringOpener final : public UrlOpener {
 public:
  void open(const std::string&) override {}
};

WebWallpaperRenderer* renderer = nullptr;

double seconds() { return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC; }

double threadProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One pass of the default main context, waiting for work as the real loop
// does; returns how long the dispatch itself took (0 when nothing was ready).
double iterateTimingDispatch() {
  GMainContext* context = g_main_context_default();
  static std::vector<GPollFD> fds(16);
  if (!g_main_context_acquire(context)) return 0;
  gint maxPriority = 0;
  g_main_context_prepare(context, &maxPriority);
  gint timeout = 0;
  gint count = 0;
  while ((count = g_main_context_query(context, maxPriority, &timeout, fds.data(), static_cast<gint>(fds.size()))) >
         static_cast<gint>(fds.size())) {
    fds.resize(static_cast<std::size_t>(count));
  }
  // Never sleep past 50 ms, so a deadline is noticed.
  if (timeout < 0 || timeout > 50) timeout = 50;
  g_poll(fds.data(), static_cast<guint>(count), timeout);
  double dispatch = 0;
  if (g_main_context_check(context, maxPriority, fds.data(), count)) {
    const double start = seconds();
    g_main_context_dispatch(context);
    dispatch = seconds() - start;
  }
  g_main_context_release(context);
  return dispatch;
}

// Iterates until `done()`; returns the longest dispatch, or a negative value on timeout.
template <class Predicate>
double runUntil(Predicate done, double timeout) {
  const double deadline = seconds() + timeout;
  double longest = 0;
  while (!done()) {
    if (seconds() > deadline) return -1;
    longest = std::max(longest, iterateTimingDispatch());
  }
  return longest;
}

void runFor(double duration) {
  const double end = seconds() + duration;
  runUntil([&] { return seconds() >= end; }, duration + 1);
}

struct Totals {
  double sync = 0;
  double longestDispatch = 0;
  double longestDispatchSum = 0;
  double mainThreadProcessor = 0;
  double pngBytes = 0;
  int count = 0;
};

void report(benchmark::State& state, const Totals& totals) {
  const double n = totals.count ? totals.count : 1;
  state.counters["sync_ms"] = totals.sync / n * 1000;
  state.counters["longest_dispatch_ms"] = totals.longestDispatch * 1000;
  state.counters["mean_longest_dispatch_ms"] = totals.longestDispatchSum / n * 1000;
  state.counters["main_thread_cpu_ms"] = totals.mainThreadProcessor / n * 1000;
  state.counters["png_KiB"] = totals.pngBytes / n / 1024;
}

void capture(benchmark::State& state) {
  Totals totals;
  for (auto _ : state) {
    std::optional<std::optional<StillImage>> result;
    const double processorStart = threadProcessorSeconds();
    const double start = seconds();
    renderer->captureStillFrame([&](std::optional<StillImage> image) { result = std::move(image); });
    const double synchronous = seconds() - start;
    double longest = synchronous;
    if (!result) {
      const double waited = runUntil([&] { return result.has_value(); }, 30);
      if (waited < 0) {
        state.SkipWithError("the still frame never arrived");
        return;
      }
      longest = std::max(longest, waited);
    }
    state.SetIterationTime(seconds() - start);
    totals.mainThreadProcessor += threadProcessorSeconds() - processorStart;
    if (!*result) {
      state.SkipWithError("no still frame");
      return;
    }
    totals.sync += synchronous;
    totals.longestDispatch = std::max(totals.longestDispatch, longest);
    totals.longestDispatchSum += longest;
    totals.pngBytes += static_cast<double>((*result)->png.size());
    ++totals.count;
    if ((*result)->width != 1920 || (*result)->height != 1080) state.SkipWithError("the still frame is not 1920x1080");
  }
  report(state, totals);
}

void BM_CaptureStillFrame_Playing(benchmark::State& state) {
  renderer->setPlaybackActive(true);
  runFor(1);
  capture(state);
}
BENCHMARK(BM_CaptureStillFrame_Playing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CaptureStillFrame_Paused(benchmark::State& state) {
  renderer->setPlaybackActive(false);
  if (runUntil([] { return renderer->isPausedFrameShown(); }, 30) < 0) {
    state.SkipWithError("the pause never showed its frozen frame");
    return;
  }
  capture(state);
  renderer->setPlaybackActive(true);
}
BENCHMARK(BM_CaptureStillFrame_Paused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From setPlaybackActive(false) until the frozen frame is up (the snapshot a
// pause takes, without PNG encoding).
void BM_PauseUntilFrozenFrame(benchmark::State& state) {
  Totals totals;
  for (auto _ : state) {
    renderer->setPlaybackActive(true);
    runFor(0.5);
    const double processorStart = threadProcessorSeconds();
    const double start = seconds();
    renderer->setPlaybackActive(false);
    const double synchronous = seconds() - start;
    const double longest = runUntil([] { return renderer->isPausedFrameShown(); }, 30);
    if (longest < 0) {
      state.SkipWithError("the pause never showed its frozen frame");
      return;
    }
    state.SetIterationTime(seconds() - start);
    totals.mainThreadProcessor += threadProcessorSeconds() - processorStart;
    totals.sync += synchronous;
    totals.longestDispatch = std::max({totals.longestDispatch, longest, synchronous});
    totals.longestDispatchSum += std::max(longest, synchronous);
    ++totals.count;
  }
  renderer->setPlaybackActive(true);
  report(state, totals);
}
BENCHMARK(BM_PauseUntilFrozenFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  gchar* folder = g_dir_make_tmp("orvelle-still-frame-bench-XXXXXX", nullptr);
  const std::string base = folder ? folder : "/tmp/orvelle-still-frame-bench";
  g_free(folder);
  int status = 0;
  {
    SharedWebContext context(base + "/data", base + "/cache");
    GLibScheduler scheduler;
    IgnoringOpener opener;
    ExternalAddressLauncher launcher(opener, scheduler);
    WallpaperEnvironment environment;
    environment.screenWidth = 1920;
    environment.screenHeight = 1080;
    environment.darkMode = true;
    environment.displayIdentifier = "BENCH";
    const std::string page = "file://" + std::string(ORVELLE_SOURCE_RESOURCES_DIR) + "/BuiltInWallpaper.html";
    auto view = std::make_unique<WebWallpaperRenderer>(context, environment, page, scheduler, launcher);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_container_add(GTK_CONTAINER(window), view->container());
    gtk_widget_show_all(window);
    view->load(page);
    renderer = view.get();
    if (runUntil([&] { return view->core().hasFinishedLoadingContent(); }, 60) < 0) {
      std::fprintf(stderr, "the built-in page did not finish loading\n");
      status = 1;
    } else {
      runFor(3);
      benchmark::RunSpecifiedBenchmarks();
    }
    renderer = nullptr;
    gtk_container_remove(GTK_CONTAINER(window), view->container());
    view.reset();
    gtk_widget_destroy(window);
  }
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return status;
}
