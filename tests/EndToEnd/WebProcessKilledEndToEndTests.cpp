// The real program while its web processes are killed (SIGKILL) the moment
// each appears, again and again: it never dies of a signal. A process killed
// before it has reported itself to the web engine makes the engine end the
// program; it then starts itself again, and gives up (status 1, a fault
// line) only after five such restarts in a row.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "Energy/Linux/WebProcessScanner.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 120;

TEST(WebProcessKilledEndToEndTests, WebProcessesKilledAsTheyStartNeverCrashTheProgram) {
  VirtualDisplay display;
  ASSERT_TRUE(display.isRunning());
  LoopbackHttpServer server;
  server.setPage("/loaded", "ok", "text/plain");
  server.setPage("/wallpaper", "<!doctype html><body style='background:#246'><script>fetch('/loaded');</script></body>");
  OrvelleProcessHarness harness;
  harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  auto orvelle = OrvelleProcessHarness::launch(harness.x11Environment(display, std::nullopt));

  // Each web process is killed as soon as it is seen, until one of them was
  // killed before it reported itself and the program had to start again.
  const std::string restarted = "which the web engine cannot recover from; restarting Orvelle";
  int kills = 0;
  while (kills < 12 && !orvelle->hasExited() && orvelle->standardError().find(restarted) == std::string::npos) {
    int killed = 0;
    spinUntil(
        [&] {
          for (const auto process : WebProcessScanner().webContentProcessesDescendingFrom(orvelle->pid())) {
            if (kill(process, SIGKILL) == 0) ++killed;
          }
          return killed > 0 || orvelle->hasExited();
        },
        deadline);
    ASSERT_TRUE(killed > 0 || orvelle->hasExited()) << "no web process started\n" << orvelle->standardError();
    ++kills;
  }
  // Left alone now, it shows the page again, or it has given up cleanly.
  const int loadedBefore = server.requestCount("/loaded");
  spinUntil([&] { return orvelle->hasExited() || server.requestCount("/loaded") > loadedBefore; }, deadline);
  const std::string log = orvelle->standardError();
  EXPECT_NE(log.find(restarted), std::string::npos) << "no web process was killed early enough to test this\n" << log;
  if (orvelle->hasExited()) {
    const auto status = orvelle->waitForExit(0);
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << log;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << log;
    EXPECT_NE(log.find("times in a row; the web engine cannot recover from that, giving up"), std::string::npos) << log;
  } else {
    EXPECT_GT(server.requestCount("/loaded"), loadedBefore) << log;
    ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle, CleanExitRules{"", {"readPIDFromPeer"}}));
  }
  EXPECT_EQ(log.find("ERROR **"), std::string::npos) << log;
}

}  // namespace
}  // namespace orvelle::testing
