// The real program with a wallpaper page that ignores "pause": locking the
// session stops its web process, unlocking runs it again, and however the
// program ends (asked to quit, killed, crashed), no stopped process is left
// behind.

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 90;
const std::string sessionPath = "/org/freedesktop/login1/session/c1";
const std::string pausedLine = "playback decision: paused(Orvelle.PlaybackPauseReason.screenLocked)";

DBusTestBus* testBus = nullptr;

// A Worker busy 4 ms of every 50 ms whatever it is told; the page reports the
// wallpaper events it hears to the test's server.
const char* const hostilePage = R"PAGE(<!doctype html>
<html><body style="margin:0;background:#246">
<script>
  function report(name) { fetch('/event/' + name).catch(function () {}); }
  ['pause', 'resume', 'environment'].forEach(function (name) {
    window.orvelle.on(name, function () { report(name); });
  });
  var source = 'setInterval(function () { var end = performance.now() + 4; while (performance.now() < end) {} }, 50);';
  new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  report('loaded');
</script></body></html>)PAGE";

// The state letter of /proc/PID/stat ('T' stopped), or 0 when the process is gone.
char processState(int process) {
  std::ifstream file("/proc/" + std::to_string(process) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  return text[close + 2];
}

// The command name of a process, or "" when it is gone.
std::string processName(int process) {
  std::ifstream file("/proc/" + std::to_string(process) + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

// Every process below `ancestor` now, at any depth.
std::set<int> descendantsOf(int ancestor) {
  std::map<int, std::vector<int>> children;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  while (const char* name = proc ? g_dir_read_name(proc) : nullptr) {
    if (!g_ascii_isdigit(name[0])) continue;
    std::ifstream file(std::string("/proc/") + name + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    int parent = 0;
    if (rest >> state >> parent) children[parent].push_back(std::atoi(name));
  }
  if (proc) g_dir_close(proc);
  std::set<int> found;
  std::vector<int> pending{ancestor};
  while (!pending.empty()) {
    const int parent = pending.back();
    pending.pop_back();
    for (const int child : children[parent]) {
      if (found.insert(child).second) pending.push_back(child);
    }
  }
  return found;
}

class PausedPageFreezingEndToEndTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testBus = new DBusTestBus(); }
  static void TearDownTestSuite() {
    delete testBus;
    testBus = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(testBus && testBus->isRunning());
    ASSERT_TRUE(display.isRunning());
    logind = DBusMock::fromTemplate(*testBus, G_BUS_TYPE_SYSTEM, "logind", "org.freedesktop.login1", "/org/freedesktop/login1");
    ASSERT_TRUE(logind->isRunning());
    logind->call("/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "AddSession",
                 g_variant_new("(ssusb)", "c1", "seat0", 1000u, "user", TRUE));
    for (const char* page : {"/event/loaded", "/event/pause", "/event/resume", "/event/environment"}) {
      server.setPage(page, "ok", "text/plain");
    }
    server.setPage("/wallpaper", hostilePage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
    orvelle = OrvelleProcessHarness::launch(harness.x11Environment(display, "c1"));
    ASSERT_TRUE(spinUntil([&] { return server.requestCount("/event/loaded") > 0; }, deadline)) << orvelle->standardError();
  }

  // Locks the session and waits until the program reports the page's process
  // stopped and the process is; its number, or 0.
  int lockUntilStopped(int stoppedBefore) {
    if (!logind->call(sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr)) return 0;
    const std::regex stopped("stopped web process ([0-9]+) of a paused wallpaper");
    int process = 0;
    spinUntil(
        [&] {
          const std::string log = orvelle->standardError();
          int seen = 0;
          for (auto it = std::sregex_iterator(log.begin(), log.end(), stopped); it != std::sregex_iterator(); ++it) {
            if (++seen > stoppedBefore) process = std::stoi((*it)[1].str());
          }
          return process > 0 && processState(process) == 'T';
        },
        deadline);
    return process > 0 && processState(process) == 'T' ? process : 0;
  }

  VirtualDisplay display;
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::unique_ptr<DBusMock> logind;
  std::unique_ptr<ChildProcess> orvelle;
};

TEST_F(PausedPageFreezingEndToEndTests, LockingStopsTheBusyPageUnlockingRunsItAndQuittingLeavesNothingStopped) {
  const int process = lockUntilStopped(0);
  ASSERT_GT(process, 0) << "the busy page's process was not stopped\n" << orvelle->standardError();
  // (A lock that comes before the page has quite finished loading tells it
  // "pause" twice: once at the lock, once as the load finishes.)
  const int pauses = server.requestCount("/event/pause");
  EXPECT_GE(pauses, 1);

  ASSERT_TRUE(logind->call(sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr));
  EXPECT_TRUE(orvelle->waitForStandardError("playback decision: playing", deadline)) << orvelle->standardError();
  EXPECT_NE(processState(process), 'T');
  EXPECT_TRUE(spinUntil([&] { return server.requestCount("/event/resume") == 1; }, deadline));
  // It heard the pause and the resume, and nothing else.
  EXPECT_EQ(server.requestCount("/event/pause"), pauses);
  EXPECT_EQ(server.requestCount("/event/environment"), 0);

  // Stopped again, then the program is asked to quit.
  const int again = lockUntilStopped(1);
  ASSERT_GT(again, 0) << orvelle->standardError();
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  EXPECT_TRUE(spinUntil([&] { return processState(again) == 0 || processState(again) == 'Z'; }, deadline)) << "state " << processState(again);
}

// Killed or crashed, nothing of the program runs any more: whatever it had
// stopped must still be continued or ended, its sandbox helpers included.
class PausedPageFreezingKilledTests : public PausedPageFreezingEndToEndTests, public ::testing::WithParamInterface<int> {};

TEST_P(PausedPageFreezingKilledTests, AProgramEndedWhileThePageIsStoppedLeavesNoStoppedProcess) {
  // A crash must not write a core file into the test folder.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const int process = lockUntilStopped(0);
  ASSERT_GT(process, 0) << "the busy page's process was not stopped\n" << orvelle->standardError();
  const std::regex started("started stopped-process guardian ([0-9]+)");
  std::smatch found;
  const std::string log = orvelle->standardError();
  ASSERT_TRUE(std::regex_search(log, found, started)) << log;
  const int guardian = std::stoi(found[1].str());
  const auto descendants = descendantsOf(orvelle->pid());
  ASSERT_TRUE(descendants.count(process)) << "the stopped process is not the program's";
  ASSERT_GE(descendants.size(), 2u);

  orvelle->signal(GetParam());
  // The web engine's JavaScriptCore handles SIGSEGV in this process too: a
  // segfault it does not own resets the default action and returns, so a real
  // fault faults again and ends the program. One sent from outside returns
  // without a second fault, so it is sent again, as the fault would repeat.
  std::optional<int> exited = orvelle->waitForExit(10);
  if (!exited && GetParam() == SIGSEGV) {
    orvelle->signal(SIGSEGV);
    exited = orvelle->waitForExit(deadline);
  } else if (!exited) {
    exited = orvelle->waitForExit(deadline);
  }
  ASSERT_TRUE(exited.has_value());
  const auto stoppedOrRunning = [&] {
    std::string left;
    for (const int descendant : descendants) {
      const char state = processState(descendant);
      if (state == 'T' || state == 't') left += " " + std::to_string(descendant) + " (" + processName(descendant) + ") stopped;";
    }
    const char guardianState = processState(guardian);
    if (guardianState != 0 && guardianState != 'Z') left += " the guardian still runs;";
    return left;
  };
  EXPECT_TRUE(spinUntil([&] { return stoppedOrRunning().empty(); }, deadline)) << stoppedOrRunning();
  EXPECT_TRUE(spinUntil([&] { return processState(process) == 0 || processState(process) == 'Z'; }, deadline))
      << "the stopped web process outlived the program: state " << processState(process);
}

INSTANTIATE_TEST_SUITE_P(KilledOrCrashed, PausedPageFreezingKilledTests, ::testing::Values(SIGKILL, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(info.param == SIGKILL ? "Killed" : "Crashed"); });

}  // namespace
}  // namespace orvelle::testing
