// Processor use of the built-in wallpaper: one 1920x1080 wallpaper playing,
// then paused, then the same page in a bare WebKitGTK view for comparison.
// Reports percent of one core for this process plus its web processes, and
// how many distinct frames a second reach the screen (whole-screen hashes
// 1/6 s apart, so at most 6). As in the program, a paused page that keeps
// working has its web process stopped (--no-freezer leaves it running, for
// comparison). --compare-page measures another page first in the same run
// (bench/pages/built-in-before.html is the page as it was).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <thread>
#include <vector>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "Energy/Linux/LinuxProcessAccounting.h"
#include "Energy/Linux/ProcFileSystem.h"
#include "Energy/Linux/WebProcessScanner.h"
#include "Platform/GLibScheduler.h"
#include "Web/Linux/SharedWebContext.h"
#include "Energy/Linux/SignalProcessFreezing.h"
#include "Web/Linux/WebWallpaperRenderer.h"
#include "Energy/PausedPageFreezer.h"

namespace {

using namespace orvelle;

class IgnoringOpener final : public UrlOpener {
 public:
  void open(const std::string&) override {}
};

// utime + stime in clock ticks, or -1 when the process is gone.
long long processorTicks(pid_t pid) {
  const auto stat = ProcFileSystem().readStat(pid);
  return stat ? static_cast<long long>(stat->userTicks + stat->systemTicks) : -1;
}

std::map<pid_t, long long> sample() {
  std::map<pid_t, long long> ticks;
  ticks[getpid()] = processorTicks(getpid());
  for (auto pid : WebProcessScanner().webProcessesDescendingFrom(getpid())) ticks[pid] = processorTicks(pid);
  return ticks;
}

void runFor(double seconds) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  bool done = false;
  guint source = g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &done);
  while (!done && g_get_monotonic_time() < end + G_USEC_PER_SEC) g_main_context_iteration(nullptr, TRUE);
  if (!done) g_source_remove(source);
}

// Percent of one core used by this process and its web processes over `seconds`.
double measure(const char* label, double seconds) {
  const auto before = sample();
  const gint64 start = g_get_monotonic_time();
  runFor(seconds);
  const double elapsed = static_cast<double>(g_get_monotonic_time() - start) / G_USEC_PER_SEC;
  const auto after = sample();
  const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  double own = 0, web = 0;
  for (const auto& [pid, end] : after) {
    auto it = before.find(pid);
    if (end < 0 || it == before.end() || it->second < 0) continue;
    const double percent = static_cast<double>(end - it->second) / ticksPerSecond / elapsed * 100.0;
    (pid == getpid() ? own : web) += percent;
  }
  std::printf("%-26s %6.2f %% of one core (application %.2f %%, web processes %.2f %%) over %.1f s\n", label, own + web,
              own, web, elapsed);
  std::fflush(stdout);
  return own + web;
}

template <class Predicate>
bool spinUntil(Predicate done, double seconds) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  while (!done() && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  return done();
}

// The page's own account of its frame cost and chosen rate (the built-in page
// exposes it; other pages print nothing).
void printPageRate(WebKitWebView* view) {
  struct State {
    bool done = false;
    std::string text;
  } state;
  webkit_web_view_evaluate_javascript(
      view, "window.orvelleScene ? JSON.stringify(window.orvelleScene.state()) : ''", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<State*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          state->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        state->done = true;
      },
      &state);
  spinUntil([&] { return state.done; }, 10);
  if (!state.text.empty()) std::printf("page's frame rate and frame costs: %s\n", state.text.c_str());
  std::fflush(stdout);
}

void printLoad(const char* when) {
  std::ifstream file("/proc/loadavg");
  std::string line;
  std::getline(file, line);
  std::printf("load average %s: %s\n", when, line.c_str());
  std::fflush(stdout);
}

void screenshot(const char* path) {
  if (!path || !*path) return;
  gchar* argv[] = {const_cast<gchar*>("import"), const_cast<gchar*>("-window"), const_cast<gchar*>("root"),
                   const_cast<gchar*>(path), nullptr};
  g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Distinct frames a second on the screen over `seconds`: the whole screen is
// read every 1/6 s on a connection of its own (from another thread, so this
// process's main loop keeps serving the web view) and each read is compared
// with the one before. The reads cost this process, so they run apart from
// the processor measurements.
double distinctFramesPerSecond(double seconds) {
  int changes = 0;
  int intervals = 0;
  const std::string name = DisplayString(gdk_x11_get_default_xdisplay());
  std::thread reader([&] {
    Display* x = XOpenDisplay(name.c_str());
    if (!x) return;
    const int width = DisplayWidth(x, DefaultScreen(x));
    const int height = DisplayHeight(x, DefaultScreen(x));
    const auto samples = static_cast<int>(seconds * 6);
    double next = static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
    unsigned long long last = 0;
    for (int i = 0; i <= samples; ++i) {
      const double wait = next - static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
      if (wait > 0) g_usleep(static_cast<gulong>(wait * G_USEC_PER_SEC));
      next += 1.0 / 6;
      XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, width, height, AllPlanes, ZPixmap);
      if (!image) continue;
      unsigned long long hash = 1469598103934665603ULL;
      const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
      const long size = static_cast<long>(image->bytes_per_line) * image->height;
      for (long k = 0; k < size; ++k) hash = (hash ^ bytes[k]) * 1099511628211ULL;
      XDestroyImage(image);
      if (i > 0) {
        ++intervals;
        if (hash != last) ++changes;
      }
      last = hash;
    }
    XCloseDisplay(x);
  });
  std::atomic<bool> done = false;
  std::thread waiter([&] {
    reader.join();
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  waiter.join();
  const double perSecond = intervals > 0 ? changes * 6.0 / intervals : 0;
  std::printf("distinct frames on screen: %.2f a second (%d changes in %d reads 1/6 s apart)\n", perSecond, changes, intervals + 1);
  std::fflush(stdout);
  return perSecond;
}

GtkWidget* fullScreenWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  return window;
}

struct PageFigures {
  double playing = 0;
  double paused = 0;
  double framesPerSecond = 0;
};

// One page in the renderer as the program shows it: playing, its frames on
// screen, paused. As the built-in page it is shown the way the program shows
// that page; otherwise as any address. Nothing is measured when it does not load.
std::optional<PageFigures> measureRenderer(const std::string& page, bool asBuiltInPage, const std::string& folder, double seconds,
                                           double frameSeconds, bool useFreezer, const char* shotPrefix) {
  PageFigures figures;
  SharedWebContext context(folder + "/data", folder + "/cache");
  GLibScheduler scheduler;
  LinuxProcessAccounting accounting;
  SignalProcessFreezing freezing;
  PausedPageFreezer freezer(scheduler, accounting, [] { return WebProcessScanner().webContentProcessesDescendingFrom(getpid()); },
                            freezing);
  if (useFreezer) context.setSettledPages(&freezer);
  IgnoringOpener opener;
  ExternalAddressLauncher launcher(opener, scheduler);
  WallpaperEnvironment environment;
  environment.screenWidth = 1920;
  environment.screenHeight = 1080;
  environment.darkMode = true;
  environment.displayIdentifier = "BENCH";
  WebWallpaperRenderer renderer(context, environment, asBuiltInPage ? std::optional<std::string>(page) : std::nullopt, scheduler,
                                launcher);
  GtkWidget* window = fullScreenWindow();
  gtk_container_add(GTK_CONTAINER(window), renderer.container());
  gtk_widget_show_all(window);
  renderer.load(page);
  if (!spinUntil([&] { return renderer.core().hasFinishedLoadingContent(); }, 30)) {
    std::fprintf(stderr, "%s did not finish loading\n", page.c_str());
    gtk_widget_destroy(window);
    return std::nullopt;
  }
  std::printf("page %s\nsandbox %s; compositing mode %s; web processes:", page.c_str(), context.isSandboxEnabled() ? "on" : "off",
              webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(renderer.webView())) ==
                      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                  ? "off"
                  : "on");
  for (auto pid : renderer.webProcessIdentifiers()) std::printf(" %d", pid);
  std::printf("\n");
  runFor(3);
  if (shotPrefix) screenshot((std::string(shotPrefix) + "-playing.png").c_str());
  printLoad("before playing");
  figures.playing = measure("wallpaper playing", seconds);
  printPageRate(renderer.webView());
  figures.framesPerSecond = distinctFramesPerSecond(frameSeconds);
  renderer.setPlaybackActive(false);
  runFor(2);
  if (shotPrefix) screenshot((std::string(shotPrefix) + "-paused.png").c_str());
  if (useFreezer) {
    // The freezer's window begins once the still frame is up; a page that
    // keeps working is stopped at its end.
    const auto& settings = freezer.settings();
    const double freezerWindow = std::chrono::duration<double>(settings.sampleInterval * settings.windowIntervals).count();
    std::printf("freezer: above %.1f %% of a core over %.0f s\n", settings.thresholdPercentOfCore, freezerWindow);
    measure("paused, first window", freezerWindow + 1);
    std::printf("web processes stopped:");
    for (auto pid : freezer.frozenProcesses()) std::printf(" %d", pid);
    std::printf("%s\n", freezer.frozenProcesses().empty() ? " none" : "");
  }
  figures.paused = measure("wallpaper paused", seconds);
  renderer.setPlaybackActive(true);
  if (useFreezer) std::printf("after resume, web processes stopped: %zu\n", freezer.frozenProcesses().size());
  runFor(1);
  gtk_container_remove(GTK_CONTAINER(window), renderer.container());
  gtk_widget_destroy(window);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  double seconds = 20;
  double frameSeconds = 5;
  std::string page = "file://" + std::string(ORVELLE_SOURCE_RESOURCES_DIR) + "/BuiltInWallpaper.html";
  std::string comparedPage;
  bool compareWithBareView = true;
  bool useFreezer = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    if (argument == "--frame-seconds" && i + 1 < argc) frameSeconds = std::atof(argv[++i]);
    if (argument == "--page" && i + 1 < argc) page = argv[++i];  // any address, to compare pages
    if (argument == "--compare-page" && i + 1 < argc) comparedPage = argv[++i];
    if (argument == "--no-bare-view") compareWithBareView = false;
    if (argument == "--no-freezer") useFreezer = false;
  }
  const char* shotPrefix = g_getenv("ORVELLE_BENCH_SCREENSHOT");

  gchar* folder = g_dir_make_tmp("orvelle-bench-XXXXXX", nullptr);
  std::string base = folder ? folder : "/tmp";
  g_free(folder);

  std::optional<PageFigures> compared;
  if (!comparedPage.empty()) {
    const std::string prefix = shotPrefix ? std::string(shotPrefix) + "-compared" : "";
    compared = measureRenderer(comparedPage, false, base + "/compared", seconds, frameSeconds, useFreezer,
                               shotPrefix ? prefix.c_str() : nullptr);
    if (!compared) return 1;
  }
  const auto measured = measureRenderer(page, true, base + "/page", seconds, frameSeconds, useFreezer, shotPrefix);
  if (!measured) return 1;
  double bare = 0;
  if (compareWithBareView) {
    // The same page in a plain web view of the same size, nothing of ours around it.
    GtkWidget* window = fullScreenWindow();
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    bool finished = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                     }),
                     &finished);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page.c_str());
    spinUntil([&] { return finished; }, 30);
    runFor(3);
    bare = measure("bare WebKitGTK view", seconds);
    printPageRate(WEBKIT_WEB_VIEW(view));
    distinctFramesPerSecond(frameSeconds);
    gtk_widget_destroy(window);
  }
  printLoad("at the end");
  std::printf("paused / playing: %.3f\n", measured->playing > 0 ? measured->paused / measured->playing : 0.0);
  std::printf("playing / bare view: %.3f\n", bare > 0 ? measured->playing / bare : 0.0);
  if (compared) {
    std::printf("%-10s %10s %10s %16s\n", "", "playing %", "paused %", "frames a second");
    std::printf("%-10s %10.2f %10.2f %16.2f\n", "compared", compared->playing, compared->paused, compared->framesPerSecond);
    std::printf("%-10s %10.2f %10.2f %16.2f\n", "page", measured->playing, measured->paused, measured->framesPerSecond);
    std::printf("page / compared, playing: %.3f\n", compared->playing > 0 ? measured->playing / compared->playing : 0.0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return 0;
}
