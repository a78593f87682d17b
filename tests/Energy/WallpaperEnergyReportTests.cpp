/*
 * Checks `WallpaperEnergyReport::between`, which grades the interval between two snapshots. It
 * derives graphics and processor percentages from counter deltas over the elapsed time and sums
 * memory over the newer snapshot. It then grades an impact from the score 0.5 × processor % +
 * graphics %. The `scored` cases put exact deltas on each grade boundary: below 1 is minimal,
 * below 5 is low, below 15 is moderate, below 35 is high, and 35 or more is very high.
 */
#include "Energy/WallpaperEnergyReport.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvelle {
namespace {

using Times = std::map<ProcessIdentifier, std::uint64_t>;

constexpr ProcessIdentifier own = 100;
constexpr ProcessIdentifier web = 200;

// The worked example: 2 s between the snapshots, own and web process measured.
const ProcessResourceSnapshot examplePrevious{1'000'000'000, {{own, 1'000'000'000}, {web, 500'000'000}}, {{web, 100'000'000}}, {}};
// With 300 ms of web graphics the score is 0.5 × 60 + 10 = 40, which is very high. With 150 ms it
// is 30 + 2.5 = 32.5, which is high.
ProcessResourceSnapshot exampleCurrent(std::uint64_t webGraphics) {
  return {3'000'000'000, {{own, 1'200'000'000}, {web, 1'500'000'000}}, {{web, webGraphics}}, {{own, 100}, {web, 200}}};
}

struct ReportCase {
  const char* name;
  ProcessResourceSnapshot previous;
  ProcessResourceSnapshot current;
  std::optional<WallpaperEnergyReport> expected;
};
void PrintTo(const ReportCase& example, std::ostream* out) { *out << example.name; }

// Scores on the boundaries come from exact deltas over 10 000 ns.
ReportCase scored(const char* name, std::uint64_t processorDelta, std::uint64_t graphicsDelta, double processor, double graphics,
                  EnergyImpactLevel impact) {
  // Over 10 000 ns each nanosecond of delta is 0.01 %. For example, a processor delta of 198 is
  // 1.98 %, which gives a score of 0.99.
  return {name,
          {0, {{own, 0}}, {{own, 0}}, {}},
          {10'000, {{own, processorDelta}}, {{own, graphicsDelta}}, {{own, 64}}},
          WallpaperEnergyReport{graphics, processor, 64, impact}};
}

class WallpaperEnergyReportTests : public ::testing::TestWithParam<ReportCase> {};

TEST_P(WallpaperEnergyReportTests, GradesTheInterval) {
  const auto& example = GetParam();
  // Fields are compared one by one so the percentages can use a floating-point tolerance instead
  // of exact equality.
  const auto report = WallpaperEnergyReport::between(example.previous, example.current);
  ASSERT_EQ(report.has_value(), example.expected.has_value());
  if (!report) return;
  EXPECT_DOUBLE_EQ(report->graphicsPercentage, example.expected->graphicsPercentage);
  EXPECT_DOUBLE_EQ(report->processorPercentage, example.expected->processorPercentage);
  EXPECT_EQ(report->memoryFootprintInBytes, example.expected->memoryFootprintInBytes);
  EXPECT_EQ(report->impact, example.expected->impact);
}

// A process missing from the older snapshot, or whose counter went down, adds no processor or
// graphics delta, though its current memory still counts. A timestamp that is equal or earlier
// gives no report. Processor time above 100 % stays as it is, while graphics is capped at 100
// before scoring.
INSTANTIATE_TEST_SUITE_P(
    Cases, WallpaperEnergyReportTests,
    ::testing::Values(
        ReportCase{"worked example, very high", examplePrevious, exampleCurrent(300'000'000),
                   WallpaperEnergyReport{10, 60, 300, EnergyImpactLevel::veryHigh}},
        ReportCase{"worked example with less graphics, high", examplePrevious, exampleCurrent(150'000'000),
                   WallpaperEnergyReport{2.5, 60, 300, EnergyImpactLevel::high}},
        scored("score 0.99 from graphics", 0, 99, 0, 0.99, EnergyImpactLevel::minimal),
        scored("score 0.99 from the processor", 198, 0, 1.98, 0, EnergyImpactLevel::minimal),
        scored("score 1", 0, 100, 0, 1, EnergyImpactLevel::low), scored("score 1 from the processor", 200, 0, 2, 0, EnergyImpactLevel::low),
        scored("score 4.99", 0, 499, 0, 4.99, EnergyImpactLevel::low), scored("score 5", 0, 500, 0, 5, EnergyImpactLevel::moderate),
        scored("score 5 from the processor", 1000, 0, 10, 0, EnergyImpactLevel::moderate),
        scored("score 15", 0, 1500, 0, 15, EnergyImpactLevel::high),
        scored("score 15 from the processor", 3000, 0, 30, 0, EnergyImpactLevel::high),
        scored("score 35", 0, 3500, 0, 35, EnergyImpactLevel::veryHigh),
        scored("score 35 from the processor", 7000, 0, 70, 0, EnergyImpactLevel::veryHigh),
        scored("processor above one core is not capped", 25'000, 0, 250, 0, EnergyImpactLevel::veryHigh),
        // 0.5 × 0.1 + 100 (capped from 150): the score uses the capped value.
        scored("graphics capped at 100", 10, 15'000, 0.1, 100, EnergyImpactLevel::veryHigh),
        ReportCase{"a new process counts in memory only",
                   {0, {{own, 0}}, {}, {}},
                   {10'000, {{own, 100}, {web, 9'000}}, {{web, 9'000}}, {{own, 10}, {web, 20}}},
                   WallpaperEnergyReport{0, 1, 30, EnergyImpactLevel::minimal}},
        ReportCase{"a counter that went down (identifier reused) counts nothing",
                   {0, {{own, 0}, {web, 50'000}}, {{web, 50'000}}, {}},
                   {10'000, {{own, 100}, {web, 20}}, {{web, 20}}, {{own, 10}}},
                   WallpaperEnergyReport{0, 1, 10, EnergyImpactLevel::minimal}},
        ReportCase{"a process that disappeared counts nothing",
                   {0, {{own, 0}, {web, 0}}, {{web, 0}}, {{web, 500}}},
                   {10'000, {{own, 100}}, {}, {{own, 10}}},
                   WallpaperEnergyReport{0, 1, 10, EnergyImpactLevel::minimal}},
        ReportCase{"equal timestamps give no report", examplePrevious,
                   ProcessResourceSnapshot{1'000'000'000, {{own, 2'000'000'000}}, {}, {}}, std::nullopt},
        ReportCase{"an earlier timestamp gives no report", examplePrevious, ProcessResourceSnapshot{999, {}, {}, {}}, std::nullopt}));

}  // namespace
}  // namespace orvelle
