#pragma once

#include <optional>
#include <string_view>

namespace orvelle {

// How heavy the wallpaper is, from a score of 0.5 × processor % + graphics %.
// Ordered by raw value.
enum class EnergyImpactLevel { minimal = 0, low = 1, moderate = 2, high = 3, veryHigh = 4 };

// The colour of a level's symbol: the platform's standard colour of that name.
enum class EnergyImpactColour { green, yellow, orange, red };

// Only 0 to 4 form a level.
std::optional<EnergyImpactLevel> energyImpactLevelFromRawValue(int rawValue);
// Below 1 minimal, below 5 low, below 15 moderate, below 35 high, else very high.
EnergyImpactLevel energyImpactLevelForScore(double score);

std::string_view displayName(EnergyImpactLevel level);
EnergyImpactColour symbolColour(EnergyImpactLevel level);
std::string_view colourName(EnergyImpactColour colour);
std::string_view adviceText(EnergyImpactLevel level);

}  // namespace orvelle
