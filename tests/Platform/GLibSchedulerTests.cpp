/*
 * Tests GLibScheduler on a real GLib main loop driven by spinUntil. runLater and one-shots on both
 * clocks fire in time order, and a repeating timer stops when its handle is dropped, even from its
 * own callback. Cancelled or dropped tasks never run, and intervals too large for a millisecond
 * guint are not cut short.
 */
#include "Platform/GLibScheduler.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/MainLoop.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;

using testing::spinUntil;

// Time limit passed to each spinUntil wait.
constexpr double deadline = 5;

TEST(GLibSchedulerTests, OneShotsOnBothClocksAndLaterPassesRun) {
  GLibScheduler scheduler;
  std::vector<int> fired;
  auto later = scheduler.runLater([&] { fired.push_back(0); });
  auto monotonic = scheduler.scheduleAfter(5ms, SchedulerClock::monotonic, [&] { fired.push_back(1); });
  auto continuous = scheduler.scheduleAfter(10ms, SchedulerClock::continuous, [&] { fired.push_back(2); });
  // The runLater pass goes first, then the 5ms timer, then the 10ms one.
  ASSERT_TRUE(spinUntil([&] { return fired.size() == 3; }, deadline));
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 2}));
}

TEST(GLibSchedulerTests, RepeatingTimerStopsWhenItsHandleIsDropped) {
  GLibScheduler scheduler;
  int ticks = 0;
  ScheduledTaskHandle timer;
  timer = scheduler.scheduleRepeating(2ms, 0ms, [&] {
    if (++ticks == 3) timer.reset();  // a task may end itself from its own callback
  });
  ASSERT_TRUE(spinUntil([&] { return ticks == 3; }, deadline));
  bool idle = false;
  // A later one-shot gives the dropped timer room to tick again if it were still live, so ticks
  // must still be 3.
  auto marker = scheduler.scheduleAfter(20ms, SchedulerClock::monotonic, [&] { idle = true; });
  ASSERT_TRUE(spinUntil([&] { return idle; }, deadline));
  EXPECT_EQ(ticks, 3);
}

TEST(GLibSchedulerTests, CancelledTasksNeverRun) {
  GLibScheduler scheduler;
  bool ran = false;
  auto task = scheduler.scheduleAfter(1ms, SchedulerClock::continuous, [&] { ran = true; });
  task->cancel();
  auto later = scheduler.runLater([&] { ran = true; });
  later.reset();
  bool done = false;
  // Lets the due times of both cancelled tasks pass before checking.
  auto marker = scheduler.scheduleAfter(15ms, SchedulerClock::monotonic, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }, deadline));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

TEST(GLibSchedulerTests, IntervalsBeyondGLibsMillisecondRangeDoNotWrapAround) {
  GLibScheduler scheduler;
  // 2^32 + 1 ms would wrap to 1 ms in a guint.
  const Duration beyond(4294967296LL + 1);
  bool fired = false;
  auto once = scheduler.scheduleAfter(beyond, SchedulerClock::monotonic, [&] { fired = true; });
  auto repeating = scheduler.scheduleRepeating(beyond, Duration(0), [&] { fired = true; });
  bool marker = false;
  auto later = scheduler.scheduleAfter(30ms, SchedulerClock::monotonic, [&] { marker = true; });
  ASSERT_TRUE(spinUntil([&] { return marker; }, deadline));
  EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace orvelle
