// The whole application against its budgets: the real orvelle program with
// the built-in page on one 1920x1080 virtual display, a private session bus
// and a private system bus with a mock logind.
//
//  1. Memory (PSS) of the program and every process below it, at start and
//     after a minute of playing.
//  2. Processor use of the same tree playing and paused by a session lock,
//     each over the same interval.
//  3. Memory over many lock/unlock cycles (pause/resume), sampled as it goes,
//     with the trend per minute and per cycle.
//  4. For comparison: the same page in a bare WebKitGTK view in this process,
//     while the program is paused, followed by a second playing measurement.
//
// Usage: ApplicationBudgetBench [--measure-seconds 60] [--cycle-minutes 10]
//                               [--hold-seconds 0.5] [--no-bare-view]

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Interruptible.h"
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

// The mock logind session that Lock and Unlock are called on; "c1" is also the session name handed
// to the program's environment when it is launched.
const std::string sessionPath = "/org/freedesktop/login1/session/c1";
// The exact standard-error lines the program writes on each decision; lock and unlock count them
// to tell a new decision from an old one, and neither line contains the other.
const std::string pausedLine = "playback decision: paused(Orvelle.PlaybackPauseReason.screenLocked)";
const std::string playingLine = "playback decision: playing";


// Counts non-overlapping matches: each search resumes just past the previous match, so "aaaa"
// holds "aa" twice, not three times.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Sizes are read in KiB; for example, 2048 KiB gives 2.0 MiB.
double mebibytes(long long kibibytes) { return static_cast<double>(kibibytes) / 1024.0; }

// One point of the memory trend over the pause/resume cycles, fitted against both elapsed minutes
// and cycle count.
struct MemorySample {
  double minutes = 0;  // since the cycles started
  int cycles = 0;
  ProportionalMemory total;
};

// The processes of `root`'s tree that were not there before (`earlier`), and root.
std::vector<ProcessInfo> treeWithout(pid_t root, const std::set<pid_t>& earlier) {
  std::vector<ProcessInfo> result;
  for (const auto& process : processTree(root)) {
    // The root is kept even when it is in `earlier`. For the bare view, `earlier` holds this
    // process itself, and keeping the root means its own memory and processor use are still
    // counted.
    if (process.pid == root || !earlier.count(process.pid)) result.push_back(process);
  }
  return result;
}

// Sums the memory of `root`'s tree less `excluded`; prints each process when `verbose`.
ProportionalMemory treeMemory(pid_t root, bool verbose, const std::string& label, const std::set<pid_t>& excluded = {}) {
  ProportionalMemory total;
  if (verbose) std::printf("memory %s:\n", label.c_str());
  for (const auto& process : treeWithout(root, excluded)) {
    ProportionalMemory memory;
    // A process whose memory cannot be read adds nothing to the total and is not printed.
    if (!readProportionalMemory(process.pid, memory)) continue;
    total += memory;
    if (verbose) {
      std::printf("  %-16s pid %-7d Pss %7.1f MiB (anon %6.1f, file %6.1f, shmem %5.1f, swap %4.1f) -> Pss_Anon+Pss_Shmem+SwapPss %6.1f MiB\n",
                  process.name.c_str(), process.pid, mebibytes(memory.pss), mebibytes(memory.pssAnon), mebibytes(memory.pssFile),
                  mebibytes(memory.pssShmem), mebibytes(memory.swapPss), mebibytes(memory.footprint()));
    }
  }
  if (verbose) {
    std::printf("  %-16s %13s Pss %7.1f MiB, Pss_Anon+Pss_Shmem+SwapPss %6.1f MiB\n", "total", "", mebibytes(total.pss),
                mebibytes(total.footprint()));
    std::fflush(stdout);
  }
  return total;
}

// Percent of one core used by `root`'s tree less `excluded` over `seconds`.
double treeProcessor(pid_t root, double seconds, const char* label, const std::set<pid_t>& excluded = {}) {
  // The process list is fixed before the first sample, so a process that starts during the
  // interval is not counted.
  const auto processes = treeWithout(root, excluded);
  const auto before = processorSample(processes);
  const double start = now();
  runFor(seconds);
  const double elapsed = now() - start;
  const auto after = processorSample(processes);
  double own = 0;
  {
    // The root's own share comes from one-entry maps passed to the same percent function; `at`
    // throws if the root is missing from either sample. Everything else in the total is reported
    // as the processes below it.
    std::map<pid_t, long long> rootBefore{{root, before.at(root)}}, rootAfter{{root, after.at(root)}};
    own = processorPercent(rootBefore, rootAfter, elapsed);
  }
  const double total = processorPercent(before, after, elapsed);
  std::printf("processor %-22s %6.2f %% of one core (program %.2f %%, processes below it %.2f %%) over %.1f s; load average %s\n",
              label, total, own, total - own, elapsed, loadAverage().c_str());
  std::fflush(stdout);
  return total;
}

// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
  // With fewer than two points, or all x equal (zero denominator), the slope is 0. For example, x
  // {0,1,2} and y {0,2,4} give n=3, sx=3, sy=6, sxx=5, sxy=10, so (30-18)/(15-9) = 2.
  const double n = static_cast<double>(x.size());
  if (x.size() < 2) return 0;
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

struct Trend {
  double perMinute = 0;  // KiB
  double perCycle = 0;   // KiB
};

// Takes samples from index `from` to the end and fits the chosen figure (footprint or Pss, in KiB)
// against minutes and against cycles. If `from` is past the end, both slopes are 0.
Trend trendOf(const std::vector<MemorySample>& samples, std::size_t from, bool footprint) {
  std::vector<double> minutes, cycles, values;
  for (std::size_t i = from; i < samples.size(); ++i) {
    minutes.push_back(samples[i].minutes);
    cycles.push_back(samples[i].cycles);
    values.push_back(static_cast<double>(footprint ? samples[i].total.footprint() : samples[i].total.pss));
  }
  return {slope(minutes, values), slope(cycles, values)};
}

// Undecorated, 1920x1080 at the origin, the same size as the virtual display.
GtkWidget* fullScreenWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  return window;
}

// `measured` stays false unless the page loaded and the run was not interrupted; the summary
// prints bare-view figures only when it is true.
struct BareViewResult {
  bool measured = false;
  double processor = 0;
  ProportionalMemory memory;
};

// The same page in a plain WebKitGTK view of the same size, in this process,
// measured while the program is paused so the two never compete.
BareViewResult measureBareView(const std::string& displayName, const std::string& page, double seconds) {
  BareViewResult result;
  // These must be set before GTK initialises so that this process opens the virtual display over
  // X11. NO_AT_BRIDGE keeps the accessibility bridge from starting.
  setenv("DISPLAY", displayName.c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "bare view: cannot open display %s\n", displayName.c_str());
    return result;
  }
  // This process's own helpers (virtual display, buses, mock) are not the view's.
  std::set<pid_t> helpers;
  // The snapshot is taken before the view exists, so web processes the view starts later are not
  // in it and are counted as the view's.
  for (const auto& process : processTree(getpid())) helpers.insert(process.pid);
  GtkWidget* window = fullScreenWindow();
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  bool finished = false;
  // The unary plus turns the captureless lambda into a plain function pointer for G_CALLBACK; the
  // flag points at the local `finished`.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                   }),
                   &finished);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page.c_str());
  // Measuring starts only once the load has finished within the wait. The extra 5 s let the first
  // frames settle, as for the program.
  if (waitFor([&] { return finished; }, 60, 0.005)) {
    runFor(5);
    result.memory = treeMemory(getpid(), true, "bare WebKitGTK view (this process and its web processes), playing", helpers);
    result.processor = treeProcessor(getpid(), seconds, "bare WebKitGTK view", helpers);
    // An interrupted run leaves `measured` false, so partial figures are not reported.
    result.measured = !interrupted;
  } else {
    std::fprintf(stderr, "bare view: the page did not finish loading\n");
  }
  // Its web processes end with the view.
  gtk_widget_destroy(window);
  // One more second of the main loop lets the teardown proceed before the program is unlocked and
  // measured again.
  runFor(1);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  double measureSeconds = 60;
  double cycleMinutes = 10;
  double holdSeconds = 0.5;
  bool bareView = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An option that takes a value is accepted only when a value follows it; otherwise it falls
    // through to the unknown-argument branch and the program exits with 2. A value that is not a
    // number reads as 0.
    if (argument == "--measure-seconds" && i + 1 < argc) measureSeconds = std::atof(argv[++i]);
    else if (argument == "--cycle-minutes" && i + 1 < argc) cycleMinutes = std::atof(argv[++i]);
    else if (argument == "--hold-seconds" && i + 1 < argc) holdSeconds = std::atof(argv[++i]);
    else if (argument == "--no-bare-view") bareView = false;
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

  OrvelleProcessHarness harness;
  // An empty address: every display shows the built-in page.
  harness.storePreferences(R"({"wallpaperAddress":""})");
  auto variables = harness.x11Environment(display, "c1");
  // Forces Mesa's software renderer, so the results do not depend on a GPU.
  variables["LIBGL_ALWAYS_SOFTWARE"] = "1";
  const auto started = OrvelleProcessHarness::launch(variables, "orvelle-bench");
  ChildProcess& orvelle = *started;
  const pid_t pid = orvelle.pid();
  // Each call fetches the program's standard error again; every wait and count below rescans the
  // whole text.
  auto stderrText = [&] { return orvelle.standardError(); };
  // Every failure path prints the program's standard error, sends SIGTERM, waits for the exit, and
  // makes main return 1.
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s\n--- orvelle stderr ---\n%s\n", what, stderrText().c_str());
    orvelle.signal(SIGTERM);
    orvelle.waitForExit(30);
    return 1;
  };
  const double launched = now();
  if (!waitFor([&] { return stderrText().find("wallpaper window added for display") != std::string::npos; }, 60)) {
    return fail("the program did not put up a wallpaper window");
  }
  if (!waitFor([&] {
        for (const auto& process : processTree(pid)) {
          // A prefix test. The kernel truncates process names to 15 characters, so
          // "WebKitWebProcess" shows up as "WebKitWebProces".
          if (process.name.rfind("WebKitWebProces", 0) == 0) return true;
        }
        return false;
      }, 60)) {
    return fail("no web process appeared below the program");
  }
  std::printf("wallpaper window up %.1f s after launch\n", now() - launched);
  // The page loads and its first frames settle.
  runFor(5);
  if (interrupted) return fail("interrupted");
  std::printf("processes below orvelle (pid %d):", pid);
  for (const auto& process : processTree(pid)) std::printf(" %s[%d]", process.name.c_str(), process.pid);
  std::printf("\n");

  // This order puts the second memory reading one processor-measurement interval after the first.
  const ProportionalMemory atStart = treeMemory(pid, true, "at start (5 s after the web process appeared), playing");
  const double playing = treeProcessor(pid, measureSeconds, "playing");
  const ProportionalMemory afterIdle = treeMemory(pid, true, "after " + std::to_string(static_cast<int>(measureSeconds)) + " s idle, playing");

  // Baseline counts are taken before any lock, so each lock or unlock waits only for a decision
  // line newer than these.
  std::size_t pausedSeen = occurrences(stderrText(), pausedLine);
  std::size_t playingSeen = occurrences(stderrText(), playingLine);
  auto lock = [&] {
    if (!logind->call(sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr)) return false;
    // The count is raised only after the new line has appeared, so a timed-out wait leaves the
    // baseline unchanged.
    return waitFor([&] { return occurrences(stderrText(), pausedLine) > pausedSeen; }, 30) && (++pausedSeen, true);
  };
  auto unlock = [&] {
    if (!logind->call(sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr)) return false;
    return waitFor([&] { return occurrences(stderrText(), playingLine) > playingSeen; }, 30) && (++playingSeen, true);
  };

  if (!lock()) return fail("the program did not pause on a session lock");
  // The paused state is allowed to settle for 5 s before its processor use is measured.
  runFor(5);
  const double paused = treeProcessor(pid, measureSeconds, "paused (session locked)");
  const ProportionalMemory pausedMemory = treeMemory(pid, true, "paused");
  // The bare view runs while the program is paused, between two playing
  // measurements of the program, so a change in the machine's load shows.
  BareViewResult bare;
  // Stays 0 unless the bare view runs; the second playing measurement is taken only in that case.
  double playingAgain = 0;
  if (bareView) {
    bare = measureBareView(display.name(), "file://" + std::string(ORVELLE_SOURCE_RESOURCES_DIR) + "/BuiltInWallpaper.html",
                           measureSeconds);
  }
  if (!unlock()) return fail("the program did not resume on unlock");
  runFor(5);
  if (bareView) playingAgain = treeProcessor(pid, measureSeconds, "playing again");

  // Pause/resume cycles. Each half holds for `holdSeconds` after the program
  // logged its new decision, so the pause's snapshot and the resume complete.
  std::vector<MemorySample> samples;
  // The first trend point is at 0 minutes and 0 cycles and is not printed.
  samples.push_back({0, 0, treeMemory(pid, false, "")});
  const double cyclesStart = now();
  // Samples are due every 30 s on a fixed grid. Adding 30 to the previous due time, rather than to
  // now, keeps the grid, and the check runs once per completed cycle, so a sample lands at the end
  // of the first cycle past each mark.
  double nextSample = cyclesStart + 30;
  double lockLatency = 0, unlockLatency = 0, worstLockLatency = 0, worstUnlockLatency = 0;
  int cycles = 0;
  std::printf("pause/resume cycles for %.1f minutes, holding each state %.2f s after the program reports it\n", cycleMinutes,
              holdSeconds);
  std::fflush(stdout);
  // A cycle begun just before the limit runs to completion, so the time actually spent in cycles
  // can exceed `cycleMinutes`.
  while (!interrupted && now() - cyclesStart < cycleMinutes * 60) {
    double started = now();
    if (!lock()) return fail("a lock was not followed by a pause");
    // The latency covers the D-Bus call plus the wait for the program's decision line.
    const double locked = now() - started;
    runFor(holdSeconds);
    started = now();
    if (!unlock()) return fail("an unlock was not followed by playing");
    const double unlocked = now() - started;
    runFor(holdSeconds);
    ++cycles;
    lockLatency += locked;
    unlockLatency += unlocked;
    worstLockLatency = std::max(worstLockLatency, locked);
    worstUnlockLatency = std::max(worstUnlockLatency, unlocked);
    if (now() >= nextSample) {
      nextSample += 30;
      MemorySample sample{(now() - cyclesStart) / 60.0, cycles, treeMemory(pid, false, "")};
      samples.push_back(sample);
      std::printf("  %5.1f min, %5d cycles: Pss %6.1f MiB, Pss_Anon+Pss_Shmem+SwapPss %6.1f MiB\n", sample.minutes, sample.cycles,
                  mebibytes(sample.total.pss), mebibytes(sample.total.footprint()));
      std::fflush(stdout);
    }
  }
  if (interrupted) return fail("interrupted");
  const double cycleMinutesDone = (now() - cyclesStart) / 60.0;
  // After 10 s of playing following the last unlock, a final sample is added with its time pushed
  // 10/60 minute past the cycles; for example, 10.0 minutes becomes about 10.17.
  runFor(10);
  const ProportionalMemory afterCycles = treeMemory(pid, true, "after the cycles (10 s later), playing");
  samples.push_back({cycleMinutesDone + 10.0 / 60.0, cycles, afterCycles});

  if (stderrText().find("CRITICAL") != std::string::npos) std::printf("note: the program logged a CRITICAL line\n");
  orvelle.signal(SIGTERM);
  const auto status = orvelle.waitForExit(30);
  // Only a normal exit with status 0 within the wait counts as clean. A death by signal, or no
  // status at all, counts as a failure.
  const bool cleanExit = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  std::printf("program quit %s on SIGTERM\n", cleanExit ? "cleanly" : "WITH A FAILURE");


  // Trends: the whole run and its second half (past any warm-up).
  const Trend whole = trendOf(samples, 0, true);
  // The second half starts at index size/2; for example, 22 samples start at index 11.
  const Trend secondHalf = trendOf(samples, samples.size() / 2, true);
  const Trend wholePss = trendOf(samples, 0, false);
  // The mean length of a cycle; for example, 10 minutes and 500 cycles give 1.2 s.
  const double cycleSeconds = cycles ? cycleMinutesDone * 60 / cycles : 0;

  std::printf("\n== summary ==\n");
  std::printf("memory (MiB)                  Pss   Pss_Anon+Pss_Shmem+SwapPss\n");
  std::printf("  at start                 %7.1f   %7.1f\n", mebibytes(atStart.pss), mebibytes(atStart.footprint()));
  std::printf("  after %3.0f s idle         %7.1f   %7.1f\n", measureSeconds, mebibytes(afterIdle.pss), mebibytes(afterIdle.footprint()));
  std::printf("  paused                   %7.1f   %7.1f\n", mebibytes(pausedMemory.pss), mebibytes(pausedMemory.footprint()));
  std::printf("  after %4d cycles         %7.1f   %7.1f\n", cycles, mebibytes(afterCycles.pss), mebibytes(afterCycles.footprint()));
  if (bare.measured) {
    std::printf("  bare WebKitGTK view      %7.1f   %7.1f\n", mebibytes(bare.memory.pss), mebibytes(bare.memory.footprint()));
  }
  std::printf("cycles: %d in %.1f min (%.2f s per cycle; lock-to-pause %.0f ms mean, %.0f ms worst; unlock-to-play %.0f ms mean, %.0f ms worst)\n",
              cycles, cycleMinutesDone, cycleSeconds, cycles ? lockLatency / cycles * 1000 : 0, worstLockLatency * 1000,
              cycles ? unlockLatency / cycles * 1000 : 0, worstUnlockLatency * 1000);
  std::printf("footprint trend over the cycles: %+.1f KiB/min (%+.2f KiB/cycle); second half %+.1f KiB/min (%+.2f KiB/cycle); Pss %+.1f KiB/min\n",
              whole.perMinute, whole.perCycle, secondHalf.perMinute, secondHalf.perCycle, wholePss.perMinute);
  // The number of cycles in an hour is 3600 over the seconds per cycle, and KiB a minute times 60
  // over 1024 gives MiB an hour; for example, 12 KiB/min becomes about 0.7 MiB.
  std::printf("extrapolated to 60 min of cycles at this cadence (%.0f cycles): %+.1f MiB (second-half trend %+.1f MiB)\n",
              cycleSeconds > 0 ? 3600 / cycleSeconds : 0, whole.perMinute * 60 / 1024, secondHalf.perMinute * 60 / 1024);
  std::printf("processor, percent of one core: playing %.2f, paused %.2f", playing, paused);
  if (bare.measured) std::printf(", bare WebKitGTK view %.2f, playing again %.2f", bare.processor, playingAgain);
  std::printf("\npaused / playing: %.3f\n", playing > 0 ? paused / playing : 0.0);
  if (bare.measured && bare.processor > 0) {
    // Averaging the playing measurements from before and after the bare view evens out a change in
    // the machine's load between them.
    std::printf("playing / bare view: %.3f (mean of the two playing measurements around the bare one; %.3f and %.3f alone)\n",
                (playing + playingAgain) / 2 / bare.processor, playing / bare.processor, playingAgain / bare.processor);
  }
  // The budget is only reported here; the exit status reflects nothing but whether the program
  // quit cleanly.
  std::printf("paused budget (<= 1 %% of one core): %s\n", paused <= 1.0 ? "met" : "EXCEEDED");
  std::printf("load average at end: %s\n", loadAverage().c_str());
  return cleanExit ? 0 : 1;
}
