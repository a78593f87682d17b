// Memory over many pause/resume cycles of one wallpaper renderer (1920x1080,
// the built-in page unless --page), sampled as it goes: the footprint
// (Pss_Anon + Pss_Shmem + SwapPss of smaps_rollup) of the whole process tree
// (this process, which holds the renderer as the program does, and every
// process below it: web, network, sandbox helpers), the web processes'
// anonymous memory and their malloc heap (the [heap] mapping's anonymous
// pages), with the least-squares slope per cycle after a warm-up, and the
// mappings that changed most.
//
// --pieces chooses what one cycle does, to find which part grows:
//   full      the renderer's own pause and resume (default)
//   events    only the "pause" and "resume" events, as the renderer sends them
//             to the web process module (a message each, no script)
//   events-script  the same events as scripts evaluated in the page's world
//             (how they were delivered before)
//   media     only suspending and resuming media, as messages to the module
//   media-script  the same as scripts evaluated in a world of their own
//   snapshot  only a snapshot of the view
//   mute      only muting and unmuting the view
//   unhidden  what the renderer's pause and resume do (event and media messages,
//             muting, a snapshot) but with the web view never hidden
//   hide      only hiding and showing the web view
//   frames    only waiting for two animation frames of the page (what the
//             renderer does before it lifts the frozen frame), as a message
//   frames-script  the same wait as a function compiled in a world of its own
//   none      nothing: the page just plays for the same time
//   bare      no renderer: a plain WebKitGTK view of the page hidden and shown,
//             the engine's own cost of the same cycle
//
// Usage: PauseResumeMemoryBench [--cycles 1000] [--warm-up 30] [--sample-every 20]
//                               [--hold-seconds 0.1] [--pieces full] [--page URL]

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Energy/Linux/WebProcessScanner.h"
#include "Platform/GLibScheduler.h"
#include "ProcessUsage.h"
#include "Web/Linux/PageMessageSender.h"
#include "Web/Linux/SharedWebContext.h"
#include "Web/Linux/WebWallpaperRenderer.h"
#include "Web/PageMessages.h"
#include "Web/PageScripts.h"

namespace {

using namespace orvelle;
using namespace orvelle::bench;

class IgnoringOpener final : public UrlOpener {
 public:
  void open(const std::string&) override {}
};

template <class Predicate>
bool spinUntil(Predicate done, double seconds) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  while (!done() && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return done();
}

void runFor(double seconds) {
  spinUntil([] { return false; }, seconds);
}

// Anonymous memory of every mapping of `pid` summed by the mapping's name
// (the file, "[heap]", "[stack]", or "(anonymous)"), in KiB.
std::map<std::string, long long> anonymousByName(pid_t pid) {
  std::map<std::string, long long> result;
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  std::string name;
  while (std::getline(file, line)) {
    // A mapping starts with "start-end perms offset device inode [name]"; its
    // fields ("Name:  value kB") follow.
    const auto firstSpace = line.find(' ');
    const auto dash = line.find('-');
    if (dash != std::string::npos && firstSpace != std::string::npos && dash < firstSpace && line[firstSpace - 1] != ':') {
      std::istringstream fields(line);
      std::string range, permissions, offset, device, inode;
      fields >> range >> permissions >> offset >> device >> inode;
      name.clear();
      std::getline(fields >> std::ws, name);
      if (name.empty()) name = "(anonymous)";
      continue;
    }
    if (line.rfind("Anonymous:", 0) == 0) result[name] += std::atoll(line.c_str() + 10);
  }
  return result;
}

// The mappings whose anonymous memory changed most between two readings.
void printLargestChanges(const std::map<std::string, long long>& before, const std::map<std::string, long long>& after) {
  std::vector<std::pair<long long, std::string>> changes;
  for (const auto& [name, kib] : after) {
    const auto found = before.find(name);
    changes.emplace_back(kib - (found == before.end() ? 0 : found->second), name);
  }
  for (const auto& [name, kib] : before) {
    if (!after.count(name)) changes.emplace_back(-kib, name);
  }
  std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return std::llabs(a.first) > std::llabs(b.first); });
  std::printf("largest changes of anonymous memory by mapping, first sample to last:\n");
  for (std::size_t i = 0; i < changes.size() && i < 6; ++i) {
    std::printf("  %+8lld KiB  %s\n", changes[i].first, changes[i].second.c_str());
  }
}

struct Sample {
  int cycle = 0;
  long long anon = 0;  // KiB, all web processes
  long long heap = 0;
  long long tree = 0;  // KiB, footprint of this process and every one below it
  long long own = 0;   // KiB, footprint of this process
};

template <class Pids>
Sample sample(int cycle, const Pids& pids) {
  Sample result;
  result.cycle = cycle;
  for (const auto& process : bench::processTree(getpid())) {
    bench::ProportionalMemory memory;
    if (!bench::readProportionalMemory(process.pid, memory)) continue;
    result.tree += memory.footprint();
    if (process.pid == getpid()) result.own = memory.footprint();
  }
  for (pid_t pid : pids) {
    bench::ProportionalMemory memory;
    if (bench::readProportionalMemory(pid, memory)) result.anon += memory.pssAnon;
    const auto byName = anonymousByName(pid);
    if (const auto heap = byName.find("[heap]"); heap != byName.end()) result.heap += heap->second;
  }
  return result;
}

double slope(const std::vector<Sample>& samples, long long Sample::*field) {
  const double n = static_cast<double>(samples.size());
  if (samples.size() < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& s : samples) {
    const double x = s.cycle, y = static_cast<double>(s.*field);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double denominator = n * sxx - sx * sx;
  return denominator == 0 ? 0 : (n * sxy - sx * sy) / denominator;
}

// Evaluates `script` in `world` (nullptr: the page's) and waits for its end.
void evaluate(WebKitWebView* view, const std::string& script, const char* world) {
  bool done = false;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), static_cast<gssize>(script.size()), world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer flag) {
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          g_object_unref(value);
        }
        *static_cast<bool*>(flag) = true;
      },
      &done);
  spinUntil([&] { return done; }, 10);
}

// The renderer's wait for the page's next frames, as it runs it on resume.
void awaitFrames(WebKitWebView* view) {
  static constexpr const char* body =
      "await new Promise(function (done) { requestAnimationFrame(function () { requestAnimationFrame(done); }); });"
      " return true;";
  bool done = false;
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, WebWallpaperRenderer::frameWorldName, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer flag) {
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          g_object_unref(value);
        }
        *static_cast<bool*>(flag) = true;
      },
      &done);
  spinUntil([&] { return done; }, 10);
}

// Sends `message` to the web process module and waits for its answer.
void send(WebKitWebView* view, WebKitUserMessage* message) {
  bool done = false;
  sendToPage(view, message, nullptr, [&done](PageMessageAnswer answer) {
    if (answer != PageMessageAnswer::answered) std::fprintf(stderr, "the web process module did not answer\n");
    done = true;
  });
  spinUntil([&] { return done; }, 10);
}

WebKitUserMessage* eventMessage(const char* name) {
  return webkit_user_message_new(pageEventMessageName, g_variant_new("(ss)", name, "null"));
}

void snapshot(WebKitWebView* view) {
  bool done = false;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer flag) {
        if (cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          cairo_surface_destroy(surface);
        }
        *static_cast<bool*>(flag) = true;
      },
      &done);
  spinUntil([&] { return done; }, 10);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int cycles = 1000;
  int warmUp = 30;
  int sampleEvery = 20;
  double hold = 0.1;
  std::string pieces = "full";
  std::string page = "file://" + std::string(ORVELLE_SOURCE_RESOURCES_DIR) + "/BuiltInWallpaper.html";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--cycles" && i + 1 < argc) cycles = std::atoi(argv[++i]);
    else if (argument == "--warm-up" && i + 1 < argc) warmUp = std::atoi(argv[++i]);
    else if (argument == "--sample-every" && i + 1 < argc) sampleEvery = std::max(1, std::atoi(argv[++i]));
    else if (argument == "--hold-seconds" && i + 1 < argc) hold = std::atof(argv[++i]);
    else if (argument == "--pieces" && i + 1 < argc) pieces = argv[++i];
    else if (argument == "--page" && i + 1 < argc) page = argv[++i];
    else {
      std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
      return 2;
    }
  }
  gchar* folder = g_dir_make_tmp("orvelle-bench-XXXXXX", nullptr);
  const std::string base = folder ? folder : "/tmp";
  g_free(folder);
  std::printf("load average at start: %s\npieces: %s; %d cycles after %d to warm up; hold %.2f s\n", loadAverage().c_str(),
              pieces.c_str(), cycles, warmUp, hold);

  int status = 0;
  {
    SharedWebContext context(base + "/data", base + "/cache");
    GLibScheduler scheduler;
    IgnoringOpener opener;
    ExternalAddressLauncher launcher(opener, scheduler);
    WallpaperEnvironment environment;
    environment.screenWidth = 1920;
    environment.screenHeight = 1080;
    environment.displayIdentifier = "BENCH";
    const bool bare = pieces == "bare";
    std::unique_ptr<WebWallpaperRenderer> rendererOwner;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
    WebKitWebView* view = nullptr;
    bool bareLoaded = false;
    if (bare) {
      view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context.get()));
      gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
      g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                       }),
                       &bareLoaded);
      webkit_web_view_load_uri(view, page.c_str());
    } else {
      rendererOwner = std::make_unique<WebWallpaperRenderer>(context, environment, page, scheduler, launcher);
      gtk_container_add(GTK_CONTAINER(window), rendererOwner->container());
      view = rendererOwner->webView();
      rendererOwner->load(page);
    }
    gtk_widget_show_all(window);
    if (!spinUntil([&] { return bare ? bareLoaded : rendererOwner->core().hasFinishedLoadingContent(); }, 60)) {
      std::fprintf(stderr, "the page did not finish loading\n");
      return 1;
    }
    runFor(3);
    GtkWidget* viewWidget = GTK_WIDGET(view);

    std::function<void()> cycle;
    if (pieces == "full") {
      cycle = [&] {
        rendererOwner->setPlaybackActive(false);
        // Paused once the frozen frame stands in for the hidden view.
        spinUntil([&] { return rendererOwner->isPausedFrameShown(); }, 10);
        runFor(hold);
        rendererOwner->setPlaybackActive(true);
        runFor(hold);
      };
    } else if (pieces == "events") {
      cycle = [&] {
        send(view, eventMessage("pause"));
        runFor(hold);
        send(view, eventMessage("resume"));
        runFor(hold);
      };
    } else if (pieces == "events-script") {
      cycle = [&] {
        evaluate(view, eventDeliveryScript("pause", "null"), nullptr);
        runFor(hold);
        evaluate(view, eventDeliveryScript("resume", "null"), nullptr);
        runFor(hold);
      };
    } else if (pieces == "media") {
      cycle = [&] {
        send(view, webkit_user_message_new(mediaSuspensionMessageName, g_variant_new_boolean(TRUE)));
        runFor(hold);
        send(view, webkit_user_message_new(mediaSuspensionMessageName, g_variant_new_boolean(FALSE)));
        runFor(hold);
      };
    } else if (pieces == "media-script") {
      cycle = [&] {
        evaluate(view, suspendMediaScript(), WebWallpaperRenderer::mediaWorldName);
        runFor(hold);
        evaluate(view, resumeMediaScript(), WebWallpaperRenderer::mediaWorldName);
        runFor(hold);
      };
    } else if (pieces == "snapshot") {
      cycle = [&] {
        snapshot(view);
        runFor(2 * hold);
      };
    } else if (pieces == "hide" || pieces == "bare") {
      cycle = [&] {
        gtk_widget_set_visible(viewWidget, FALSE);
        runFor(hold);
        gtk_widget_set_visible(viewWidget, TRUE);
        runFor(hold);
      };
    } else if (pieces == "unhidden") {
      cycle = [&] {
        send(view, eventMessage("pause"));
        snapshot(view);
        webkit_web_view_set_is_muted(view, TRUE);
        send(view, webkit_user_message_new(mediaSuspensionMessageName, g_variant_new_boolean(TRUE)));
        runFor(hold);
        webkit_web_view_set_is_muted(view, FALSE);
        send(view, webkit_user_message_new(mediaSuspensionMessageName, g_variant_new_boolean(FALSE)));
        send(view, eventMessage("resume"));
        runFor(hold);
      };
    } else if (pieces == "mute") {
      cycle = [&] {
        webkit_web_view_set_is_muted(view, TRUE);
        runFor(hold);
        webkit_web_view_set_is_muted(view, FALSE);
        runFor(hold);
      };
    } else if (pieces == "frames") {
      cycle = [&] {
        send(view, webkit_user_message_new(framesDrawnMessageName, nullptr));
        runFor(2 * hold);
      };
    } else if (pieces == "frames-script") {
      cycle = [&] {
        awaitFrames(view);
        runFor(2 * hold);
      };
    } else if (pieces == "none") {
      cycle = [&] { runFor(2 * hold); };
    } else {
      std::fprintf(stderr, "unknown pieces %s\n", pieces.c_str());
      return 2;
    }

    // Whether the web process module serves the page (without it, as with
    // ORVELLE_WEB_EXTENSIONS_DIR set to an empty folder, the renderer falls
    // back to a script each time): a resume with nothing suspended is harmless.
    {
      std::optional<PageMessageAnswer> probe;
      sendToPage(view, webkit_user_message_new(mediaSuspensionMessageName, g_variant_new_boolean(FALSE)), nullptr,
                 [&probe](PageMessageAnswer answer) { probe = answer; });
      spinUntil([&] { return probe.has_value(); }, 10);
      std::printf("web process module: %s\n", probe == PageMessageAnswer::answered ? "serves the page (messages)"
                                                                                     : "absent (the renderer evaluates scripts)");
    }
    const auto pids = WebProcessScanner().webProcessesDescendingFrom(getpid());
    std::printf("web processes:");
    for (auto pid : pids) std::printf(" %d", static_cast<int>(pid));
    std::printf("\n");
    if (pids.empty()) {
      std::fprintf(stderr, "no web process found below this one\n");
      return 1;
    }
    auto take = [&](int index) { return sample(index, pids); };
    for (int i = 0; i < warmUp; ++i) cycle();
    std::vector<Sample> samples;
    const pid_t firstProcess = *pids.begin();
    const auto mappingsAtStart = anonymousByName(firstProcess);
    const gint64 start = g_get_monotonic_time();
    samples.push_back(take(0));
    auto print = [](const Sample& s) {
      std::printf("cycle %4d: whole tree %8.1f MiB (this process %6.1f), web process anonymous %8.1f MiB, malloc heap %6.1f MiB\n",
                  s.cycle, s.tree / 1024.0, s.own / 1024.0, s.anon / 1024.0, s.heap / 1024.0);
    };
    print(samples.back());
    const auto processorsAtStart = bench::processorSample(bench::processTree(getpid()));
    for (int i = 1; i <= cycles; ++i) {
      cycle();
      if (i % sampleEvery == 0 || i == cycles) {
        samples.push_back(take(i));
        print(samples.back());
        std::fflush(stdout);
      }
    }
    const double seconds = static_cast<double>(g_get_monotonic_time() - start) / G_USEC_PER_SEC;
    std::printf("%d cycles in %.0f s (%.2f s each)\n", cycles, seconds, seconds / cycles);
    std::printf("processor use of the whole tree over them: %.1f %% of one core\n",
                bench::processorPercent(processorsAtStart, bench::processorSample(bench::processTree(getpid())), seconds));
    std::printf("slope: whole tree %+.2f KiB per cycle (this process %+.2f); web processes: anonymous %+.2f, malloc heap %+.2f KiB per cycle (%s)\n",
                slope(samples, &Sample::tree), slope(samples, &Sample::own), slope(samples, &Sample::anon),
                slope(samples, &Sample::heap), pieces.c_str());
    // The second half alone: growth that levels off shows here as a smaller slope.
    std::vector<Sample> later(samples.begin() + static_cast<long>(samples.size() / 2), samples.end());
    std::printf("slope over the second half: whole tree %+.2f KiB per cycle (this process %+.2f); web processes: anonymous %+.2f, malloc heap %+.2f\n",
                slope(later, &Sample::tree), slope(later, &Sample::own), slope(later, &Sample::anon), slope(later, &Sample::heap));
    printLargestChanges(mappingsAtStart, anonymousByName(firstProcess));
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    if (rendererOwner) gtk_container_remove(GTK_CONTAINER(window), rendererOwner->container());
    gtk_widget_destroy(window);
    rendererOwner.reset();
  }
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return status;
}
