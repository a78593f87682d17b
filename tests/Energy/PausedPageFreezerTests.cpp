#include "Energy/PausedPageFreezer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/FakeProcessFreezing.h"
#include "fakes/ManualScheduler.h"
#include "fakes/TracedProcessAccounting.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CapturingLogSink;
using testing::FakeProcessFreezing;
using testing::ManualScheduler;
using testing::TracedProcessAccounting;
using Trace = TracedProcessAccounting::Trace;

class PausedPageFreezerTests : public ::testing::Test {
 protected:
  // Advances one second at a time until `process` is stopped; the second it
  // happened, counted from now, or none within `limit`.
  std::optional<int> secondsUntilFrozen(ProcessIdentifier process, int limit = 60) {
    for (int second = 1; second <= limit; ++second) {
      scheduler.advance(1s);
      if (freezing.held.count(process)) return second;
    }
    return std::nullopt;
  }

  CapturingLogSink log;
  ManualScheduler scheduler;
  TracedProcessAccounting accounting{scheduler};
  ProcessIdentifiers processes{41};
  FakeProcessFreezing freezing;
  PausedPageFreezer freezer{scheduler, accounting, [this] { return processes; }, freezing};
};

// The default window is five one-second intervals, the threshold 1 % of a
// core (10 ms a second) without the window's busiest second.
TEST_F(PausedPageFreezerTests, OnlyAProcessThatKeepsWorkingIsStoppedAndOnlyAfterAWholeWindow) {
  struct Case {
    const char* name;
    Trace trace;
    std::optional<int> frozenAfter;
  };
  const std::vector<Case> cases = {
      {"a Worker busy 4 ms of every 50 ms", TracedProcessAccounting::steady(80), 5},
      {"a loop that takes a whole core", TracedProcessAccounting::steady(1000), 5},
      {"busy every other second", TracedProcessAccounting::seconds({100, 0, 100, 0, 100, 0, 100, 0, 100, 0}, 0), 5},
      {"quiet after pause, as a cooperative page", TracedProcessAccounting::steady(2), std::nullopt},
      {"just under the threshold", TracedProcessAccounting::steady(9), std::nullopt},
      {"one burst (garbage collection) then quiet", TracedProcessAccounting::seconds({400}, 1), std::nullopt},
      {"quiet for a while, then busy", TracedProcessAccounting::seconds(std::vector<double>(12, 1), 60), 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualScheduler localScheduler;
    TracedProcessAccounting localAccounting{localScheduler};
    localAccounting.traces[41] = c.trace;
    FakeProcessFreezing localFreezing;
    PausedPageFreezer local{localScheduler, localAccounting, [] { return ProcessIdentifiers{41}; }, localFreezing};
    auto page = local.addPage();
    page->setSettled(true);
    std::optional<int> frozenAfter;
    for (int second = 1; second <= 40 && !frozenAfter; ++second) {
      localScheduler.advance(1s);
      if (localFreezing.held.count(41)) frozenAfter = second;
    }
    EXPECT_EQ(frozenAfter, c.frozenAfter);
    EXPECT_EQ(local.frozenProcesses(), c.frozenAfter ? ProcessIdentifiers{41} : ProcessIdentifiers{});
  }
}

TEST_F(PausedPageFreezerTests, NothingIsWatchedOrStoppedUntilEveryPageIsSettled) {
  accounting.traces[41] = TracedProcessAccounting::steady(200);
  auto first = freezer.addPage();
  auto second = freezer.addPage();
  first->setSettled(true);
  // The other display's page may share the process and still be playing.
  EXPECT_FALSE(secondsUntilFrozen(41, 30));
  EXPECT_FALSE(freezer.isWatching());
  EXPECT_TRUE(scheduler.pendingTimers().empty());
  EXPECT_EQ(accounting.reads, 0);

  second->setSettled(true);
  EXPECT_TRUE(freezer.isWatching());
  EXPECT_EQ(secondsUntilFrozen(41), 5);
  EXPECT_TRUE(log.contains("stopped web process 41 of a paused wallpaper: it kept using 20.0 % of a core"));
  // A display is added: its new page is not settled, so everything runs again.
  auto third = freezer.addPage();
  EXPECT_TRUE(freezing.held.empty());
  EXPECT_FALSE(freezer.isWatching());
}

TEST_F(PausedPageFreezerTests, APageThatIsNoLongerSettledContinuesEveryStoppedProcessAtOnce) {
  processes = {41, 42, 43};
  accounting.traces[41] = TracedProcessAccounting::steady(80);
  accounting.traces[42] = TracedProcessAccounting::steady(500);
  accounting.traces[43] = TracedProcessAccounting::steady(1);  // a cooperative page in its own process
  auto page = freezer.addPage();
  page->setSettled(true);
  scheduler.advance(5s);
  EXPECT_EQ(freezer.frozenProcesses(), (ProcessIdentifiers{41, 42}));

  // The thaw happens inside the call, before the caller goes on to resume.
  bool thawedBeforeReturn = false;
  freezing.onThaw = [&](ProcessIdentifier) { thawedBeforeReturn = true; };
  page->setSettled(false);
  EXPECT_TRUE(thawedBeforeReturn);
  EXPECT_TRUE(freezing.held.empty());
  std::sort(freezing.journal.begin() + 2, freezing.journal.end());
  EXPECT_EQ(freezing.journal, (std::vector<std::string>{"freeze 41", "freeze 42", "thaw 41", "thaw 42"}));
  EXPECT_TRUE(log.contains("continued 2 stopped web process(es)"));
  EXPECT_FALSE(freezer.isWatching());
  EXPECT_TRUE(scheduler.pendingTimers().empty());

  // Paused again: a whole new window before anything is stopped.
  page->setSettled(true);
  scheduler.advance(4s);
  EXPECT_TRUE(freezing.held.empty());
  scheduler.advance(1s);
  EXPECT_EQ(freezer.frozenProcesses(), (ProcessIdentifiers{41, 42}));
}

TEST_F(PausedPageFreezerTests, APageLeavingContinuesEverythingAndTheRestStartOver) {
  accounting.traces[41] = TracedProcessAccounting::steady(80);
  auto staying = freezer.addPage();
  auto leaving = freezer.addPage();
  staying->setSettled(true);
  leaving->setSettled(true);
  EXPECT_EQ(secondsUntilFrozen(41), 5);
  leaving.reset();
  EXPECT_TRUE(freezing.held.empty());
  EXPECT_TRUE(freezer.isWatching());
  EXPECT_EQ(secondsUntilFrozen(41), 5);
  staying.reset();
  EXPECT_TRUE(freezing.held.empty());
  EXPECT_FALSE(freezer.isWatching());
}

TEST_F(PausedPageFreezerTests, GoingAwayContinuesWhatItStoppedAndLeavesItsPagesHarmless) {
  accounting.traces[41] = TracedProcessAccounting::steady(80);
  std::unique_ptr<PausedPageFreezer::Page> page;
  {
    PausedPageFreezer shortLived{scheduler, accounting, [] { return ProcessIdentifiers{41}; }, freezing};
    page = shortLived.addPage();
    page->setSettled(true);
    scheduler.advance(5s);
    EXPECT_EQ(freezing.held, (std::set<ProcessIdentifier>{41}));
  }
  EXPECT_TRUE(freezing.held.empty());
  EXPECT_EQ(freezing.journal.back(), "thaw 41");
  EXPECT_TRUE(scheduler.pendingTimers().empty());
  page->setSettled(false);
  page.reset();
}

TEST_F(PausedPageFreezerTests, ProcessesThatEndOrAppearAreFollowedOncePerWindow) {
  processes = {41};
  accounting.traces[41] = TracedProcessAccounting::steady(80);
  auto page = freezer.addPage();
  page->setSettled(true);
  scheduler.advance(3s);
  // The page navigated by itself: its old process ends, a new one serves it.
  accounting.traces.erase(41);
  processes = {42};
  accounting.traces[42] = TracedProcessAccounting::steady(80);
  scheduler.advance(2s);  // the list is read again at the end of the window
  EXPECT_TRUE(freezing.held.empty());
  EXPECT_EQ(secondsUntilFrozen(42), 5);
  EXPECT_EQ(freezing.journal, (std::vector<std::string>{"freeze 42"}));

  // A stopped process that ends (killed from outside) is let go at the next reading of the list.
  processes = {};
  scheduler.advance(5s);
  EXPECT_TRUE(freezer.frozenProcesses().empty());
}

TEST_F(PausedPageFreezerTests, AProcessThatCannotBeStoppedIsReportedOnceAndTriedAgainOnTheNextPause) {
  accounting.traces[41] = TracedProcessAccounting::steady(80);
  freezing.refused = {41};
  auto page = freezer.addPage();
  page->setSettled(true);
  scheduler.advance(30s);
  EXPECT_EQ(freezing.journal, (std::vector<std::string>{"freeze 41"}));
  EXPECT_EQ(log.count("could not stop web process 41 of a paused wallpaper"), 1);
  freezing.refused.clear();
  page->setSettled(false);
  page->setSettled(true);
  EXPECT_EQ(secondsUntilFrozen(41), 5);
}

}  // namespace
}  // namespace orvelle
