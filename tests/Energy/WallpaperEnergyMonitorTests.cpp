/*
 * Drives the wallpaper energy monitor with a fake sampler, a manual scheduler and a capturing log
 * sink. The fake returns queued snapshots in order and records every list of processes it was
 * asked for. The scheduler moves time only on `advance` and exposes its pending timers. The tests
 * check that measuring runs only while someone observes, and that each 2 s firing compares a new
 * snapshot with the one before it. They also cover when a report is published, logged and
 * announced to subscribers.
 */
#include "Energy/WallpaperEnergyMonitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/FakeProcessResourceSampler.h"
#include "fakes/ManualScheduler.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CapturingLogSink;
using testing::FakeProcessResourceSampler;
using testing::ManualScheduler;

constexpr ProcessIdentifier own = 100;
constexpr ProcessIdentifier web = 200;

// Baseline at 1 s: own process at 1 s of processor time, web process at 0.5 s with 0.1 s of
// graphics time, and no memory readings.
const ProcessResourceSnapshot baseline{1'000'000'000, {{own, 1'000'000'000}, {web, 500'000'000}}, {{web, 100'000'000}}, {}};
const ProcessResourceSnapshot twoSecondsLater{
    3'000'000'000, {{own, 1'200'000'000}, {web, 1'500'000'000}}, {{web, 300'000'000}}, {{own, 100}, {web, 200}}};
// "processes 2" counts the processor readings in the newer snapshot.
const std::string exampleLine = "energy: GPU 10.0 %, CPU 60.0 %, memory 300 bytes, impact Very High, processes 2";

// A snapshot `seconds` after the baseline in which the own process used
// `processorNanoseconds` more.
ProcessResourceSnapshot later(std::uint64_t seconds, std::uint64_t processorNanoseconds, std::uint64_t memory = 64) {
  // Memory defaults to 64 bytes, and no graphics time is recorded, so only the processor delta
  // moves the report.
  return {1'000'000'000 + seconds * 1'000'000'000, {{own, 1'000'000'000 + processorNanoseconds}}, {}, {{own, memory}}};
}

class WallpaperEnergyMonitorTests : public ::testing::Test {
 protected:
  WallpaperEnergyMonitorTests() {
    auto sampler = std::make_unique<FakeProcessResourceSampler>();
    // A raw pointer is kept before ownership moves into the monitor, so tests can queue snapshots
    // and read requests afterwards.
    sampler_ = sampler.get();
    // The lambda returns `webProcesses_` when it is called, so a test can change the list before
    // observing begins.
    monitor_ = std::make_unique<WallpaperEnergyMonitor>(std::move(sampler), [this] { return webProcesses_; }, own, scheduler_);
    notifications_ = monitor_->subscribe([this] { ++notified_; });
  }

  std::vector<std::string> energyLines() const {
    std::vector<std::string> lines;
    for (const auto& record : log_.records) {
      // Every record the monitor writes is expected in the energy category at debug level.
      EXPECT_EQ(record.category, LogCategory::energy);
      EXPECT_EQ(record.level, LogLevel::debug);
      lines.push_back(record.message);
    }
    return lines;
  }

  CapturingLogSink log_;
  ManualScheduler scheduler_;
  ProcessIdentifiers webProcesses_{web};
  FakeProcessResourceSampler* sampler_ = nullptr;
  // Declared after the log sink and scheduler, so the monitor is destroyed before them and can
  // still cancel its timer with the scheduler.
  std::unique_ptr<WallpaperEnergyMonitor> monitor_;
  int notified_ = 0;
  // Declared last, so it is destroyed before the monitor it came from.
  Subscription notifications_;
};

TEST_F(WallpaperEnergyMonitorTests, MeasuresNothingUntilObserved) {
  // A minute with no observer takes no snapshot, schedules nothing and logs nothing.
  scheduler_.advance(60s);
  EXPECT_TRUE(sampler_->requests.empty());
  EXPECT_TRUE(scheduler_.pendingTimers().empty());
  EXPECT_FALSE(monitor_->latestReport());
  EXPECT_TRUE(log_.records.empty());
}

TEST_F(WallpaperEnergyMonitorTests, TheWorkedExampleReportsAndLogsAfterTwoSeconds) {
  sampler_->queued = {baseline, twoSecondsLater};
  monitor_->beginObserving();
  // The baseline is taken at once, for the web processes plus Orvelle itself.
  ASSERT_EQ(sampler_->requests.size(), 1u);
  EXPECT_EQ(sampler_->requests[0], (ProcessIdentifiers{own, web}));
  // A repeating 2 s timer with zero tolerance.
  const auto timers = scheduler_.pendingTimers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_TRUE(timers[0]->repeating);
  EXPECT_EQ(timers[0]->interval, 2s);
  EXPECT_EQ(timers[0]->tolerance, 0s);
  EXPECT_EQ(energyLines(), (std::vector<std::string>{"energy measuring started"}));

  // One millisecond short of the interval the timer has not fired, so there is still no report.
  scheduler_.advance(1999ms);
  EXPECT_FALSE(monitor_->latestReport());
  scheduler_.advance(1ms);
  ASSERT_TRUE(monitor_->latestReport());
  EXPECT_EQ(*monitor_->latestReport(), (WallpaperEnergyReport{10, 60, 300, EnergyImpactLevel::veryHigh}));
  EXPECT_EQ(notified_, 1);
  EXPECT_EQ(energyLines(), (std::vector<std::string>{"energy measuring started", exampleLine}));
}

// Over 3 s, 1 s of own processor time is 33.3 % and 37.5 ms of graphics is 1.25 %, shown with one
// decimal as 1.2. Memory is 1 + 2 + 3 = 6. The count of 3 includes process 7, which was missing
// from the baseline. The score 0.5 × 33.3 + 1.25 ≈ 17.9 grades as high.
TEST_F(WallpaperEnergyMonitorTests, TheLogLineShowsOneDigitAndCountsProcessorReadings) {
  // 1.25 % graphics and 33.333… % processor over 3 s; three processes read, one of them new.
  sampler_->queued = {ProcessResourceSnapshot{0, {{own, 0}, {web, 0}}, {{web, 0}}, {}},
                      ProcessResourceSnapshot{3'000'000'000, {{own, 1'000'000'000}, {web, 0}, {7, 5}}, {{web, 37'500'000}},
                                              {{own, 1}, {web, 2}, {7, 3}}}};
  monitor_->beginObserving();
  scheduler_.advance(2s);
  EXPECT_EQ(energyLines().back(), "energy: GPU 1.2 %, CPU 33.3 %, memory 6 bytes, impact High, processes 3");
}

TEST_F(WallpaperEnergyMonitorTests, TheOwnProcessAloneIsMeasuredWhenThereAreNoWebProcesses) {
  webProcesses_.clear();
  monitor_->beginObserving();
  scheduler_.advance(2s);
  ASSERT_EQ(sampler_->requests.size(), 2u);
  for (const auto& request : sampler_->requests) EXPECT_EQ(request, (ProcessIdentifiers{own}));
}

TEST_F(WallpaperEnergyMonitorTests, EachFiringComparesWithTheSnapshotBeforeIt) {
  // 20 ms over 2 s is 1 %. The next delta, 20 ms to 20 ms, is 0 %. Then 220 ms − 20 ms = 200 ms
  // over 2 s is 10 %.
  sampler_->queued = {later(0, 0), later(2, 20'000'000), later(4, 20'000'000), later(6, 220'000'000)};
  monitor_->beginObserving();
  scheduler_.advance(2s);
  EXPECT_DOUBLE_EQ(monitor_->latestReport()->processorPercentage, 1.0);
  scheduler_.advance(2s);
  EXPECT_DOUBLE_EQ(monitor_->latestReport()->processorPercentage, 0.0);
  scheduler_.advance(2s);
  EXPECT_DOUBLE_EQ(monitor_->latestReport()->processorPercentage, 10.0);
  EXPECT_EQ(sampler_->requests.size(), 4u);
}

TEST_F(WallpaperEnergyMonitorTests, EqualTimestampsKeepTheReportLogNothingAndBecomeTheBaseline) {
  // Compared with the snapshot of equal timestamp (90 ms), the last one gives 20 ms / 2 s = 1 %.
  // Against the earlier 20 ms snapshot it would be 4.5 %.
  sampler_->queued = {later(0, 0), later(2, 20'000'000), later(2, 90'000'000), later(4, 110'000'000)};
  monitor_->beginObserving();
  scheduler_.advance(2s);
  const auto first = monitor_->latestReport();
  const auto linesBefore = energyLines().size();
  scheduler_.advance(2s);  // same timestamp as the one before
  EXPECT_EQ(monitor_->latestReport(), first);
  EXPECT_EQ(energyLines().size(), linesBefore);
  EXPECT_EQ(notified_, 1);
  scheduler_.advance(2s);  // measured from the snapshot with the equal timestamp
  EXPECT_DOUBLE_EQ(monitor_->latestReport()->processorPercentage, 1.0);
}

TEST_F(WallpaperEnergyMonitorTests, AnEqualReportNotifiesNobody) {
  // The first two firings both give 1 %. The third gives (80 − 40) ms / 2 s = 2 %.
  sampler_->queued = {later(0, 0), later(2, 20'000'000), later(4, 40'000'000), later(6, 80'000'000)};
  monitor_->beginObserving();
  scheduler_.advance(2s);
  EXPECT_EQ(notified_, 1);
  scheduler_.advance(2s);  // the same 1 % again
  EXPECT_EQ(notified_, 1);
  // An unchanged report is still logged on each firing, although subscribers hear of it only once.
  EXPECT_EQ(log_.count("energy: GPU 0.0 %, CPU 1.0 %, memory 64 bytes, impact Minimal, processes 1"), 2);
  scheduler_.advance(2s);  // 2 %
  EXPECT_EQ(notified_, 2);
}

TEST_F(WallpaperEnergyMonitorTests, ObserversAreCounted) {
  monitor_->beginObserving();
  monitor_->beginObserving();
  // A second observer neither takes a new baseline nor starts a second timer.
  EXPECT_EQ(sampler_->requests.size(), 1u);
  EXPECT_EQ(scheduler_.pendingTimers().size(), 1u);
  EXPECT_EQ(log_.count("energy measuring started"), 1);

  monitor_->endObserving();
  EXPECT_TRUE(monitor_->isMeasuring());
  EXPECT_EQ(monitor_->observerCount(), 1);
  scheduler_.advance(2s);
  EXPECT_EQ(sampler_->requests.size(), 2u);

  monitor_->endObserving();
  EXPECT_FALSE(monitor_->isMeasuring());
  EXPECT_EQ(log_.count("energy measuring stopped"), 1);
  EXPECT_TRUE(scheduler_.pendingTimers().empty());
  scheduler_.advance(20s);
  EXPECT_EQ(sampler_->requests.size(), 2u);
}

TEST_F(WallpaperEnergyMonitorTests, EndingWhileIdleRunsTheStopStepsAgain) {
  // Ending with no observers keeps the count at zero but still logs a stop. After one begin and
  // two ends the stop line has appeared three times.
  monitor_->endObserving();
  EXPECT_EQ(monitor_->observerCount(), 0);
  EXPECT_EQ(log_.count("energy measuring stopped"), 1);
  monitor_->beginObserving();
  monitor_->endObserving();
  monitor_->endObserving();
  EXPECT_EQ(monitor_->observerCount(), 0);
  EXPECT_EQ(log_.count("energy measuring stopped"), 3);
}

TEST_F(WallpaperEnergyMonitorTests, TheLastReportStaysUntilTheFirstFiringOfTheNextPeriod) {
  // The fresh baseline is 0 ns at 100 s. 100 ms over the next 2 s gives 5 %, while comparing with
  // the old 20 ms snapshot at 2 s would give about 0.08 %.
  sampler_->queued = {later(0, 0), later(2, 20'000'000), later(100, 0), later(102, 100'000'000)};
  monitor_->beginObserving();
  scheduler_.advance(2s);
  monitor_->endObserving();
  const auto kept = monitor_->latestReport();
  ASSERT_TRUE(kept);

  // A new period takes a fresh baseline: the old one is not compared with it.
  monitor_->beginObserving();
  EXPECT_EQ(monitor_->latestReport(), kept);
  scheduler_.advance(1s);
  EXPECT_EQ(monitor_->latestReport(), kept);
  scheduler_.advance(1s);
  EXPECT_DOUBLE_EQ(monitor_->latestReport()->processorPercentage, 5.0);
}

TEST_F(WallpaperEnergyMonitorTests, AMonitorThatGoesAwayCancelsItsTimer) {
  monitor_->beginObserving();
  // Destroying the monitor while it is measuring must leave no pending timer; the later advance
  // would otherwise fire into freed memory.
  monitor_.reset();
  EXPECT_TRUE(scheduler_.pendingTimers().empty());
  scheduler_.advance(10s);
}

}  // namespace
}  // namespace orvelle
