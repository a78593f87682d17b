/*
 * Table-checks every wording helper of the energy section: percentages, processor share, memory
 * sizes in binary units, the advice line whose prefix follows the playback decision, and each
 * impact level's dot colour as theme name plus fallback. Each row pairs a formatted result with
 * its expected text and carries a name for failure messages.
 */
#include "Settings/EnergyUsageText.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelle {
namespace {

// Memory figures join number and unit with U+00A0, not a plain space, so expected strings add it
// explicitly.
const std::string nbsp = "\u00a0";

// Every wording rule of the section, one case a line: what is formatted, and how it must read.
struct TextCase {
  const char* name;
  std::string actual;
  std::string expected;
};

TEST(EnergyUsageTextTests, FormatsFiguresAdviceAndColoursAsTheSectionShowsThem) {
  const auto paused = PlaybackDecision::paused(PlaybackPauseReason::onBattery);
  const auto locked = PlaybackDecision::paused(PlaybackPauseReason::screenLocked);
  // Renders a dot as "theme name / fallback", with "(none)" where the level has no theme colour
  // name, so one string compares both parts.
  const auto colour = [](EnergyImpactLevel level) {
    const ImpactDotColour dot = impactDotColour(level);
    return std::string(dot.themeColourName.value_or("(none)")) + " / " + std::string(dot.fallback);
  };
  // Percentages keep one decimal below 10 and round to whole numbers from 10 up; 9.96 still prints
  // "10.0 %", so the choice is made on the unrounded value. Memory stays in bytes below 1024, with
  // "1 byte" singular and 0 as "Zero"; 1048575 prints "1024.0 KiB", so the unit is also chosen
  // before rounding; 3 << 29 is 1610612736, which is 1.5 GiB. Processor share is relative to one
  // core, so 250 stays "250 %", and 0.25 prints "0.2", not "0.3".
  const TextCase cases[] = {
      {"zero", energyPercentageText(0), "0.0 %"},
      {"below ten keeps a decimal", energyPercentageText(4.5), "4.5 %"},
      {"rounding up to ten keeps the decimal", energyPercentageText(9.96), "10.0 %"},
      {"ten drops the decimal", energyPercentageText(10.0), "10 %"},
      {"large values round", energyPercentageText(37.4), "37 %"},
      {"a full graphics chip", energyPercentageText(100), "100 %"},
      {"processor of one core", processorUsageText(123.4), "123 % of one core"},
      {"processor over several cores", processorUsageText(250), "250 % of one core"},
      {"processor small", processorUsageText(0.25), "0.2 % of one core"},
      {"no memory is spelled out", memoryFootprintText(0), "Zero"},
      {"one byte", memoryFootprintText(1), "1 byte"},
      {"bytes below a kibibyte", memoryFootprintText(1023), "1023 bytes"},
      {"one kibibyte is 1024 bytes", memoryFootprintText(1024), "1.0" + nbsp + "KiB"},
      {"a kibibyte and a half", memoryFootprintText(1536), "1.5" + nbsp + "KiB"},
      {"just below a mebibyte", memoryFootprintText(1048575), "1024.0" + nbsp + "KiB"},
      {"mebibytes", memoryFootprintText(300ull << 20), "300.0" + nbsp + "MiB"},
      {"gibibytes", memoryFootprintText(3ull << 29), "1.5" + nbsp + "GiB"},
      {"playing has no prefix", adviceLine(EnergyImpactLevel::veryHigh, PlaybackDecision::playing()),
       "Very heavy. Expect much shorter battery life and fan noise \u2014 pause on battery, or pick a lighter page."},
      {"turned off", adviceLine(EnergyImpactLevel::minimal, PlaybackDecision::disabled()),
       "Wallpaper is off. Next to nothing \u2014 the wallpaper is idle or paused."},
      {"paused on battery", adviceLine(EnergyImpactLevel::minimal, paused),
       "Paused. Next to nothing \u2014 the wallpaper is idle or paused."},
      {"paused by a locked screen", adviceLine(EnergyImpactLevel::low, locked),
       "Paused. Light. Fine to leave running all day, even on battery."},
      {"minimal is green", colour(EnergyImpactLevel::minimal), "success_color / #33d17a"},
      {"low is green too", colour(EnergyImpactLevel::low), "success_color / #33d17a"},
      {"moderate is yellow, which themes do not name", colour(EnergyImpactLevel::moderate), "(none) / #f5c211"},
      {"high is orange", colour(EnergyImpactLevel::high), "warning_color / #f57900"},
      {"very high is red", colour(EnergyImpactLevel::veryHigh), "error_color / #cc0000"},
  };
  for (const TextCase& testCase : cases) EXPECT_EQ(testCase.actual, testCase.expected) << testCase.name;
}

}  // namespace
}  // namespace orvelle
