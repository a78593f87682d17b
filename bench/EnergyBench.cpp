// What measuring the wallpaper's energy costs, and what it reports, on the real
// program: orvelle with the built-in page on a 1920x1080 virtual display, a
// private session bus and a private system bus with a mock logind.
//
//  1. The cost of one sampler snapshot of five of the program's processes
//     (orvelle, its web process, and the helpers below it), and of each reading
//     it is made of, beside the alternatives that were not taken.
//  2. Live reports: an energy monitor in this process measures the program's
//     process set (orvelle plus its web processes, as the program's own monitor
//     does) and prints its debug lines while the wallpaper plays, then while a
//     session lock pauses it.
//
// Usage: EnergyBench [--calls 2000] [--report-seconds 10]

#include <glib-unix.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Energy/Linux/LinuxProcessAccounting.h"
#include "Energy/Linux/ProcFileSystem.h"
#include "Energy/Linux/WebProcessScanner.h"
#include "Energy/ProcessResourceSampler.h"
#include "Energy/WallpaperEnergyMonitor.h"
#include "Platform/GLibScheduler.h"
#include "Interruptible.h"
#include "ProcessUsage.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace {

using namespace orvelle;
using orvelle::testing::ChildProcess;
using orvelle::testing::DBusMock;
using orvelle::testing::DBusTestBus;
using orvelle::testing::OrvelleProcessHarness;
using orvelle::testing::TemporaryFolder;
using orvelle::testing::VirtualDisplay;

const std::string sessionPath = "/org/freedesktop/login1/session/c1";
using bench::interrupted;
using bench::now;
using bench::runFor;
using bench::waitFor;

std::uint64_t threadNanoseconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(time.tv_nsec);
}

// Per call of `work` over `calls` calls: wall time, and this thread's processor
// time (which a loaded machine inflates less, since waiting for a core is not in it).
struct Cost {
  double wallMicroseconds = 0;
  double processorMicroseconds = 0;
};
Cost costPerCall(int calls, const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t startProcessor = threadNanoseconds();
  for (int call = 0; call < calls; ++call) work();
  return {std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls,
          static_cast<double>(threadNanoseconds() - startProcessor) / 1000.0 / calls};
}

// Prints the monitor's lines as they come, with the time since the start.
class PrintingLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override {
    if (record.category != LogCategory::energy) return;
    std::printf("  [%6.1f s] %s\n", now() - start_, record.message.c_str());
    std::fflush(stdout);
  }

 private:
  double start_ = now();
};

}  // namespace

int main(int argc, char** argv) {
  int calls = 2000;
  double reportSeconds = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--calls" && i + 1 < argc)
      calls = std::atoi(argv[++i]);
    else if (argument == "--report-seconds" && i + 1 < argc)
      reportSeconds = std::atof(argv[++i]);
    else {
      std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
      return 2;
    }
  }
  bench::endEarlyOnSignals();
  std::printf("load average at start: %s\n", bench::loadAverage().c_str());

  VirtualDisplay display(1920, 1080);
  DBusTestBus bus;
  if (!display.isRunning() || !bus.isRunning()) {
    std::fprintf(stderr, "no virtual display or private buses\n");
    return 1;
  }
  auto logind = DBusMock::logindWithSession(bus);
  if (!logind->isRunning()) return 1;

  OrvelleProcessHarness harness;
  // An empty address: the display shows the built-in page.
  harness.storePreferences(R"({"wallpaperAddress":""})");
  auto variables = harness.x11Environment(display, "c1");
  variables["LIBGL_ALWAYS_SOFTWARE"] = "1";
  const auto launched = OrvelleProcessHarness::launch(variables, "orvelle-energy-bench");
  ChildProcess& orvelle = *launched;
  const ProcessIdentifier pid = orvelle.pid();
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s\n--- orvelle stderr ---\n%s\n", what, orvelle.standardError().c_str());
    orvelle.signal(SIGTERM);
    orvelle.waitForExit(30);
    return 1;
  };
  const WebProcessScanner scanner;
  if (!waitFor([&] { return !scanner.webProcessesDescendingFrom(pid).empty(); }, 60)) return fail("no web process appeared");
  // The page loads and its first frames settle.
  runFor(5);

  // --- 1. Snapshot cost ---
  const ProcessIdentifiers webProcesses = scanner.webProcessesDescendingFrom(pid);
  ProcessIdentifiers monitored = webProcesses;
  monitored.insert(pid);
  // Five real processes of the program: it, its web process, and the helpers
  // below it (network process, D-Bus proxy, sandbox), biggest first.
  ProcessIdentifiers five = monitored;
  for (const char* name : {"WebKitNetworkPr", "xdg-dbus-proxy", "bwrap"}) {
    for (const auto& process : bench::processTree(pid)) {
      if (five.size() < 5 && process.name == name && !five.count(process.pid)) {
        five.insert(process.pid);
        break;
      }
    }
  }
  std::printf("program tree:");
  for (const auto& process : bench::processTree(pid)) std::printf(" %s[%d]", process.name.c_str(), process.pid);
  std::printf("\nmeasured by the monitor: %zu processes; cost figures over %zu:", monitored.size(), five.size());
  for (auto process : five) std::printf(" %d", process);
  std::printf("\n");

  LinuxProcessAccounting accounting;
  SystemProcessResourceSampler sampler(accounting);
  const ProcFileSystem proc;
  std::printf("load average before the cost run: %s\n", bench::loadAverage().c_str());
  const Cost snapshotFive = costPerCall(calls, [&] { sampler.snapshot(five); });
  const Cost snapshotMonitored = costPerCall(calls, [&] { sampler.snapshot(monitored); });
  // The parts, each for all five processes. Counted, so no reading is optimised away.
  std::size_t found = 0;
  const Cost clockPart = costPerCall(calls, [&] {
    for (auto process : five) {
      clockid_t clock{};
      timespec time{};
      found += clock_getcpuclockid(process, &clock) == 0 && clock_gettime(clock, &time) == 0;
    }
  });
  const Cost statusPart = costPerCall(calls, [&] {
    for (auto process : five) found += proc.readMemoryFootprint(process).has_value();
  });
  const Cost statPart = costPerCall(calls, [&] {
    for (auto process : five) found += proc.readStat(process).has_value();
  });
  // What a machine with a graphics device adds: the walk over every descriptor.
  const Cost descriptorWalk = costPerCall(calls, [&] {
    for (auto process : five) found += proc.readDrmClients(process).has_value();
  });
  const Cost rollupPart = costPerCall(std::max(1, calls / 20), [&] {
    for (auto process : five) found += proc.readProportionalMemory(process).has_value();
  });
  std::printf("load average after the cost run: %s\n", bench::loadAverage().c_str());
  auto show = [](const char* what, const Cost& cost) {
    std::printf("  %-62s %9.1f us wall, %9.1f us processor\n", what, cost.wallMicroseconds, cost.processorMicroseconds);
  };
  std::printf("per call:\n");
  show(("snapshot of the " + std::to_string(monitored.size()) + " processes the monitor measures").c_str(), snapshotMonitored);
  show(("snapshot of " + std::to_string(five.size()) + " processes").c_str(), snapshotFive);
  std::printf("its parts, for the same processes (the rest: the /dev/dri check and the timestamp):\n");
  show("processor clocks", clockPart);
  show("/proc/PID/status (memory)", statusPart);
  std::printf("not taken, for the same processes:\n");
  show("/proc/PID/stat (processor ticks)", statPart);
  show("smaps_rollup (proportional memory)", rollupPart);
  show("descriptor walk for DRM clients (on a machine with a GPU)", descriptorWalk);
  for (auto process : five) {
    const Cost one = costPerCall(std::max(1, calls / 20), [&] { found += proc.readProportionalMemory(process).has_value(); });
    const auto stat = proc.readStat(process);
    const auto rollup = proc.readProportionalMemory(process);
    std::printf("  smaps_rollup of %-16s (Pss %6.1f MiB) %9.1f us wall, %9.1f us processor\n", stat ? stat->name.c_str() : "?",
                rollup ? static_cast<double>(rollup->pss) / 1048576.0 : 0.0, one.wallMicroseconds, one.processorMicroseconds);
  }
  std::printf("  (%zu readings succeeded)\n", found);
  std::fflush(stdout);

  // --- 2. Live reports, playing and paused ---
  PrintingLogSink sink;
  LogSink* previous = setLogSink(&sink);
  GLibScheduler scheduler;
  {
    WallpaperEnergyMonitor monitor(
        std::make_unique<SystemProcessResourceSampler>(accounting), [&] { return scanner.webProcessesDescendingFrom(pid); }, pid,
        scheduler);
    std::printf("playing (load average %s):\n", bench::loadAverage().c_str());
    monitor.beginObserving();
    runFor(reportSeconds + 0.5);
    logind->call(sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr);
    if (!waitFor([&] { return orvelle.standardError().find("playback decision: paused") != std::string::npos; }, 30)) {
      setLogSink(previous);
      return fail("the program did not pause on the lock");
    }
    std::printf("paused by a session lock (load average %s):\n", bench::loadAverage().c_str());
    runFor(reportSeconds + 0.5);
    monitor.endObserving();
  }
  setLogSink(previous);
  logind->call(sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr);
  std::printf("load average at end: %s\n", bench::loadAverage().c_str());
  orvelle.signal(SIGTERM);
  orvelle.waitForExit(30);
  return interrupted ? 1 : 0;
}
