/*
 * Checks the fake scheduler other tests use: time moves only through advance(), timers fire in
 * due-time order, handles control a task's life, and runLater work waits for runLaterTasks().
 */
#include "fakes/ManualScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::ManualScheduler;

TEST(ManualSchedulerTests, TimersFireInOrderOfDueTimeAndRepeat) {
  ManualScheduler scheduler;
  std::vector<std::string> fired;
  auto repeating = scheduler.scheduleRepeating(10s, 1s, [&] { fired.push_back("tick"); });
  auto once = scheduler.scheduleAfter(15s, SchedulerClock::continuous, [&] { fired.push_back("once"); });
  scheduler.advance(25s);
  // Within 25s the repeating timer fires at 10s and 20s and the one-shot at 15s, so "once" lands
  // between the ticks.
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "once", "tick"}));
}

TEST(ManualSchedulerTests, DroppingOrCancellingAHandleStopsIt) {
  ManualScheduler scheduler;
  int fired = 0;
  auto task = scheduler.scheduleAfter(1s, SchedulerClock::monotonic, [&] { ++fired; });
  task.reset();
  auto other = scheduler.scheduleRepeating(1s, 0s, [&] { ++fired; });
  other->cancel();
  EXPECT_TRUE(other->isCancelled());
  scheduler.advance(5s);
  EXPECT_EQ(fired, 0);
}

TEST(ManualSchedulerTests, LaterTasksRunOnlyWhenTheLoopTurns) {
  ManualScheduler scheduler;
  int ran = 0;
  ScheduledTaskHandle chained;
  auto task = scheduler.runLater([&] {
    ++ran;
    chained = scheduler.runLater([&] { ++ran; });
  });
  EXPECT_EQ(ran, 0);
  // The count includes the task queued while the first one ran, so a chained task runs in the same
  // turn.
  EXPECT_EQ(scheduler.runLaterTasks(), 2);
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace orvelle
