// What presenting a page costs the program's own process on Wayland against
// X11, per output: the real orvelle program on one 1920x1080 Xvfb screen, then
// on a private sway (pixman, headless, the test fixture) with one and with two
// 1920x1080 outputs, every phase showing the same page at a fixed frame rate
// (bench/pages/steady-6fps.html). For each phase it reports, over the same
// interval, the program's main thread, the whole program, and its web
// processes; then the ratios between phases of this one run.
//
// Usage: WaylandPresentationBench [--measure-seconds 20] [--settle-seconds 10]
//                                 [--page PATH] [--perf-folder DIR]
// --perf-folder records the program's main thread with `perf record --call-graph dwarf` during
// each measurement into DIR/<phase>.data.

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessUsage.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace {

using namespace orvelle::bench;
using orvelle::testing::ChildProcess;
using orvelle::testing::DBusTestBus;
using orvelle::testing::HeadlessSway;
using orvelle::testing::OrvelleProcessHarness;
using orvelle::testing::VirtualDisplay;

bool interrupted = false;

double now() { return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC; }

template <class Predicate>
bool waitFor(Predicate done, double seconds) {
  const double end = now() + seconds;
  while (!interrupted && !done()) {
    if (now() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(20000);
  }
  return !interrupted;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// utime + stime of one thread in clock ticks, or -1 when it is gone.
long long threadTicks(pid_t pid, pid_t tid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::atoll(field.c_str());
    if (index == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

struct Cost {
  double mainThread = 0;  // % of one core
  double program = 0;
  double webProcesses = 0;
  int outputs = 1;
};

// Measures `orvelle`'s tree over `seconds`.
Cost measure(pid_t pid, int outputs, double seconds, const std::string& label, const std::string& perfFolder) {
  std::vector<ProcessInfo> web;
  for (const auto& process : processTree(pid)) {
    if (process.name.rfind("WebKitWebProces", 0) == 0) web.push_back(process);
  }
  std::unique_ptr<ChildProcess> perf;
  if (!perfFolder.empty()) {
    perf = std::make_unique<ChildProcess>(std::vector<std::string>{"perf", "record", "--call-graph", "dwarf,32768", "-F", "200", "-t", std::to_string(pid), "-o",
                                                                   perfFolder + "/" + label + ".data", "--", "sleep",
                                                                   std::to_string(static_cast<int>(seconds))},
                                          std::map<std::string, std::string>{}, "orvelle-bench-perf");
  }
  const long long mainBefore = threadTicks(pid, pid);
  const long long programBefore = processorTicks(pid);
  const auto webBefore = processorSample(web);
  const double start = now();
  waitFor([] { return false; }, seconds);
  const double elapsed = now() - start;
  const long long mainAfter = threadTicks(pid, pid);
  const long long programAfter = processorTicks(pid);
  const auto webAfter = processorSample(web);
  if (perf) perf->waitForExit(30);

  const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  Cost cost;
  cost.outputs = outputs;
  cost.mainThread = 100.0 * static_cast<double>(mainAfter - mainBefore) / ticksPerSecond / elapsed;
  cost.program = 100.0 * static_cast<double>(programAfter - programBefore) / ticksPerSecond / elapsed;
  cost.webProcesses = processorPercent(webBefore, webAfter, elapsed);
  std::printf("%-18s %d output(s): main thread %6.2f %%, program %6.2f %%, web processes (%zu) %6.2f %% of one core over %.1f s; load average %s\n",
              label.c_str(), outputs, cost.mainThread, cost.program, web.size(), cost.webProcesses, elapsed,
              loadAverage().c_str());
  std::fflush(stdout);
  return cost;
}

struct Options {
  double measureSeconds = 20;
  double settleSeconds = 10;
  std::string page;
  std::string perfFolder;
};

// Starts the program with `environment`, waits for `outputs` windows and the
// page to settle, measures, and ends the program. Empty when it failed.
std::optional<Cost> runPhase(const std::string& label, std::map<std::string, std::string> environment, int outputs,
                             const Options& options) {
  environment.insert({{"LIBGL_ALWAYS_SOFTWARE", "1"}});
  auto orvelle = OrvelleProcessHarness::launch(environment, "orvelle-bench-" + label);
  const bool up = waitFor([&] { return occurrences(orvelle->standardError(), "wallpaper window added for display") >= static_cast<std::size_t>(outputs); }, 90) &&
                  waitFor([&] {
                    int web = 0;
                    for (const auto& process : processTree(orvelle->pid())) web += process.name.rfind("WebKitWebProces", 0) == 0;
                    return web > 0;
                  }, 60);
  std::optional<Cost> cost;
  if (!up) {
    std::fprintf(stderr, "%s: the program did not show its windows\n--- orvelle stderr ---\n%s\n", label.c_str(),
                 orvelle->standardError().c_str());
  } else {
    waitFor([] { return false; }, options.settleSeconds);
    if (!interrupted) cost = measure(orvelle->pid(), outputs, options.measureSeconds, label, options.perfFolder);
  }
  orvelle->signal(SIGTERM);
  if (!orvelle->waitForExit(30)) orvelle->signal(SIGKILL);
  return cost;
}

std::string swayConfiguration(int outputs) {
  std::string text = "xwayland disable\nswaybg_command -\n";
  for (int output = 1; output <= outputs; ++output) {
    text += "output WL-" + std::to_string(output) + " mode 1920x1080 position " + std::to_string((output - 1) * 1920) + " 0\n";
  }
  return text;
}

std::optional<Cost> runSway(int outputs, OrvelleProcessHarness& harness, const Options& options) {
  HeadlessSway compositor(swayConfiguration(outputs), outputs);
  if (!compositor.isRunning()) {
    std::fprintf(stderr, "sway did not start: %s\n", compositor.failure().c_str());
    return std::nullopt;
  }
  auto variables = compositor.clientEnvironment();
  // As in a real session, the sandboxed web process finds the socket by name in the runtime folder.
  variables["WAYLAND_DISPLAY"] = compositor.socketPath().substr(compositor.socketPath().rfind('/') + 1);
  variables.erase("GDK_BACKEND");
  const auto own = harness.privateEnvironment();
  variables.insert(own.begin(), own.end());
  variables.insert({{"GDK_BACKEND", "wayland"}, {"XDG_CURRENT_DESKTOP", "sway"}, {"XDG_SESSION_ID", ""}});
  return runPhase("sway-" + std::to_string(outputs), variables, outputs, options);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.page = std::string(BENCH_PAGES_FOLDER) + "/steady-6fps.html";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--measure-seconds" && i + 1 < argc) options.measureSeconds = std::atof(argv[++i]);
    else if (argument == "--settle-seconds" && i + 1 < argc) options.settleSeconds = std::atof(argv[++i]);
    else if (argument == "--page" && i + 1 < argc) options.page = argv[++i];
    else if (argument == "--perf-folder" && i + 1 < argc) options.perfFolder = argv[++i];
    else {
      std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
      return 2;
    }
  }
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(signalNumber, +[](gpointer) -> gboolean {
      interrupted = true;
      return G_SOURCE_CONTINUE;
    }, nullptr);
  }
  if (const auto missing = HeadlessSway::missingTools(); !missing.empty()) {
    std::fprintf(stderr, "not installed: %s (scripts/setup installs them)\n", missing.c_str());
    return 1;
  }
  std::printf("load average at start: %s\npage: %s\n", loadAverage().c_str(), options.page.c_str());
  std::fflush(stdout);

  DBusTestBus bus;
  if (!bus.isRunning()) return 1;
  OrvelleProcessHarness harness;
  gchar* address = g_filename_to_uri(options.page.c_str(), nullptr, nullptr);
  if (!address) return 2;
  harness.storePreferences(std::string(R"({"wallpaperAddress":")") + address + "\"}");
  g_free(address);

  std::map<std::string, Cost> costs;
  {
    VirtualDisplay display(1920, 1080);
    if (!display.isRunning()) return 1;
    if (auto cost = runPhase("x11-1", harness.x11Environment(display, std::nullopt), 1, options)) costs["x11-1"] = *cost;
  }
  for (int outputs : {1, 2}) {
    if (interrupted) break;
    if (auto cost = runSway(outputs, harness, options)) costs["sway-" + std::to_string(outputs)] = *cost;
  }
  if (!costs.count("x11-1") || !costs.count("sway-1")) return 1;

  const Cost& x11 = costs["x11-1"];
  std::printf("\nper output, %% of one core     main thread  program  web processes\n");
  for (const auto& [label, cost] : costs) {
    std::printf("  %-26s %9.2f %8.2f %14.2f\n", label.c_str(), cost.mainThread / cost.outputs, cost.program / cost.outputs,
                cost.webProcesses / cost.outputs);
  }
  for (const auto& [label, cost] : costs) {
    if (label == "x11-1") continue;
    std::printf("%s / x11-1 per output: main thread %.2f, program %.2f, web processes %.2f\n", label.c_str(),
                (cost.mainThread / cost.outputs) / x11.mainThread, (cost.program / cost.outputs) / x11.program,
                (cost.webProcesses / cost.outputs) / x11.webProcesses);
  }
  // On a loaded machine a web process may draw fewer frames in one phase than
  // in another; its own cost is linear in frames drawn, so the main thread's
  // cost per unit of web process cost compares the work per frame.
  std::printf("main thread per web process cost:");
  for (const auto& [label, cost] : costs) {
    if (cost.webProcesses > 0) std::printf(" %s %.3f", label.c_str(), cost.mainThread / cost.webProcesses);
  }
  std::printf("\n");
  std::printf("load average at the end: %s\n", loadAverage().c_str());
  return 0;
}
