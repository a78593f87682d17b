/*
 * Checks the five energy impact levels in two ways. Each raw value from 0 to 4 must convert to its
 * level and back, with the expected display name, symbol colour and advice text, and values
 * outside that range give no level. A score maps to a level through four thresholds, each lower
 * bound inclusive.
 */
#include "Energy/EnergyImpactLevel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvelle {
namespace {

// One row of the parameterised table: the integer a level is stored as, the level itself, and the
// three strings expected for it.
struct LevelCase {
  int rawValue;
  EnergyImpactLevel level;
  const char* name;
  const char* colour;
  const char* advice;
};
// Gives each parameterised case its level name in test output instead of a byte dump of the
// struct.
void PrintTo(const LevelCase& example, std::ostream* out) { *out << example.name; }

class EnergyImpactLevelTests : public ::testing::TestWithParam<LevelCase> {};

TEST_P(EnergyImpactLevelTests, HasItsNameColourAndAdvice) {
  const auto& example = GetParam();
  // Both directions are checked, so a renumbered enumerator fails here even when its strings still
  // match.
  EXPECT_EQ(energyImpactLevelFromRawValue(example.rawValue), example.level);
  EXPECT_EQ(static_cast<int>(example.level), example.rawValue);
  EXPECT_EQ(displayName(example.level), example.name);
  EXPECT_EQ(colourName(symbolColour(example.level)), example.colour);
  EXPECT_EQ(adviceText(example.level), example.advice);
}

// The dashes are em dashes (U+2014).
INSTANTIATE_TEST_SUITE_P(
    Levels, EnergyImpactLevelTests,
    ::testing::Values(
        LevelCase{0, EnergyImpactLevel::minimal, "Minimal", "green", "Next to nothing \u2014 the wallpaper is idle or paused."},
        LevelCase{1, EnergyImpactLevel::low, "Low", "green", "Light. Fine to leave running all day, even on battery."},
        LevelCase{2, EnergyImpactLevel::moderate, "Moderate", "yellow", "Noticeable on battery. Consider pausing on battery power."},
        LevelCase{3, EnergyImpactLevel::high, "High", "orange", "Heavy. Expect shorter battery life and a warmer computer."},
        LevelCase{4, EnergyImpactLevel::veryHigh, "Very High", "red",
                  "Very heavy. Expect much shorter battery life and fan noise \u2014 pause on battery, or pick a lighter page."}));

// The two ordering checks rely on the levels comparing by their raw values, with minimal lowest.
TEST(EnergyImpactLevelRawValueTests, OnlyZeroToFourFormALevel) {
  EXPECT_EQ(energyImpactLevelFromRawValue(-1), std::nullopt);
  EXPECT_EQ(energyImpactLevelFromRawValue(5), std::nullopt);
  EXPECT_LT(EnergyImpactLevel::minimal, EnergyImpactLevel::low);
  EXPECT_LT(EnergyImpactLevel::high, EnergyImpactLevel::veryHigh);
}

// Scores 1, 5, 15 and 35 start low, moderate, high and very high. For example, 4.999 stays low
// while 5 is already moderate.
TEST(EnergyImpactScoreTests, EveryBoundaryBelongsToTheHigherLevel) {
  const struct {
    double score;
    EnergyImpactLevel level;
  } cases[] = {{0, EnergyImpactLevel::minimal},     {0.99, EnergyImpactLevel::minimal}, {1, EnergyImpactLevel::low},
               {4.999, EnergyImpactLevel::low},     {5, EnergyImpactLevel::moderate},   {14.99, EnergyImpactLevel::moderate},
               {15, EnergyImpactLevel::high},       {34.99, EnergyImpactLevel::high},   {35, EnergyImpactLevel::veryHigh},
               {1000, EnergyImpactLevel::veryHigh}};
  // Streaming the score names the failing row, since the loop has no per-row trace.
  for (const auto& example : cases) EXPECT_EQ(energyImpactLevelForScore(example.score), example.level) << example.score;
}

}  // namespace
}  // namespace orvelle
