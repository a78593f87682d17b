/*
 * Drives the energy section model against a real WallpaperEnergyMonitor fed by a fake sampler with
 * queued snapshots and a scheduler that only moves when advanced. Showing the section begins one
 * observation on the monitor, advancing the scheduler produces a report, and the section then
 * notifies its subscriber and exposes formatted figures. Leaving or destroying the section ends
 * that observation. The tests cover the empty state before the first report, the pairing of shows
 * with leaves, and a later section reusing the monitor's last report.
 */
#include "Settings/EnergyUsageSectionModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/FakeProcessResourceSampler.h"
#include "fakes/ManualScheduler.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::FakeProcessResourceSampler;
using testing::ManualScheduler;

constexpr ProcessIdentifier own = 100;

// Converts whole seconds to nanoseconds for the timestamp and credits the processor time and
// memory to `own`; the third member is left empty.
ProcessResourceSnapshot at(std::uint64_t seconds, std::uint64_t processorNanoseconds, std::uint64_t memory) {
  return {seconds * 1'000'000'000, {{own, processorNanoseconds}}, {}, {{own, memory}}};
}

class EnergyUsageSectionModelTests : public ::testing::Test {
 protected:
  EnergyUsageSectionModelTests() {
    auto sampler = std::make_unique<FakeProcessResourceSampler>();
    // The raw pointer is taken before the unique_ptr moves into the monitor, so tests can still
    // queue snapshots on the fake the monitor owns.
    sampler_ = sampler.get();
    // The identifier callback always returns an empty set, and the monitor is told that `own` is
    // 100.
    monitor_ = std::make_unique<WallpaperEnergyMonitor>(std::move(sampler), [] { return ProcessIdentifiers{}; }, own, scheduler_);
  }

  ManualScheduler scheduler_;
  FakeProcessResourceSampler* sampler_ = nullptr;
  std::unique_ptr<WallpaperEnergyMonitor> monitor_;
  // Each section's decision lambda reads this on every call, so changing it changes the next
  // figures drawn.
  PlaybackDecision decision_ = PlaybackDecision::playing();
};

TEST_F(EnergyUsageSectionModelTests, ShowsMeasuringUntilTheFirstReportThenTheFigures) {
  EnergyUsageSectionModel section(*monitor_, [this] { return decision_; });
  int changes = 0;
  auto observation = section.subscribe([&] { ++changes; });
  // 0.6 s of one core over 2 s is 30 %: a score of 15, high.
  sampler_->queued = {at(1, 0, 0), at(3, 600'000'000, 2048)};
  section.sectionShown();
  EXPECT_FALSE(section.figures());
  scheduler_.advance(2s);
  // Exactly one notification, for the one report.
  EXPECT_EQ(changes, 1);
  const auto figures = section.figures();
  ASSERT_TRUE(figures);
  EXPECT_EQ(*figures, (EnergyUsageFigures{"High", impactDotColour(EnergyImpactLevel::high), "0.0 %", "30 % of one core",
                                          "2.0\u00a0KiB", "Heavy. Expect shorter battery life and a warmer computer."}));
  // The advice follows the decision at the time it is drawn.
  decision_ = PlaybackDecision::disabled();
  EXPECT_EQ(section.figures()->advice, "Wallpaper is off. Heavy. Expect shorter battery life and a warmer computer.");
}

TEST_F(EnergyUsageSectionModelTests, EachShowingIsPairedWithExactlyOneLeaving) {
  auto section = std::make_unique<EnergyUsageSectionModel>(*monitor_, [this] { return decision_; });
  EXPECT_FALSE(monitor_->isMeasuring());  // made, not shown
  section->sectionShown();
  section->sectionShown();  // shown again without leaving: still one observer
  EXPECT_EQ(monitor_->observerCount(), 1);
  // This second observer must outlive the section's own observation.
  monitor_->beginObserving();  // somebody else watches too
  section->sectionLeft();
  section->sectionLeft();  // left twice: only one observation ends
  EXPECT_EQ(monitor_->observerCount(), 1);
  EXPECT_TRUE(monitor_->isMeasuring());
  monitor_->endObserving();
  EXPECT_FALSE(monitor_->isMeasuring());

  // Shown again; the section goes away while on screen: its observation ends with it.
  section->sectionShown();
  EXPECT_TRUE(monitor_->isMeasuring());
  // Destroying the section while shown must end its observation without a matching sectionLeft.
  section.reset();
  EXPECT_FALSE(monitor_->isMeasuring());
  EXPECT_EQ(monitor_->observerCount(), 0);
}

TEST_F(EnergyUsageSectionModelTests, ReopeningShowsThePreviousReportAtOnce) {
  // The reopened section is checked before any scheduler advance, so its figures can only come
  // from the report made while the first section was shown: 100 bytes and no processor time, rated
  // Minimal.
  sampler_->queued = {at(1, 0, 0), at(3, 0, 100), at(10, 0, 0)};
  {
    EnergyUsageSectionModel section(*monitor_, [this] { return decision_; });
    section.sectionShown();
    scheduler_.advance(2s);
    section.sectionLeft();
  }
  EnergyUsageSectionModel reopened(*monitor_, [this] { return decision_; });
  reopened.sectionShown();
  ASSERT_TRUE(reopened.figures());
  EXPECT_EQ(reopened.figures()->memory, "100 bytes");
  EXPECT_EQ(reopened.figures()->impactName, "Minimal");
}

}  // namespace
}  // namespace orvelle
