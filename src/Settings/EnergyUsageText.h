#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Energy/EnergyImpactLevel.h"
#include "Playback/PlaybackDecision.h"

namespace orvelle {

// How the energy section words its figures.

// "4.5 %" below 10, "37 %" from 10 up (9.96 rounds to "10.0 %").
std::string energyPercentageText(double percentage);
// The processor figure: "123 % of one core".
std::string processorUsageText(double percentage);
// Binary multiples ("1.5 KiB", "300.0 MiB"), plain bytes below one KiB and
// "Zero" for nothing.
std::string memoryFootprintText(std::uint64_t bytes);

// "Wallpaper is off. " when it is turned off, "Paused. " for any pause, nothing while playing.
std::string_view advicePrefix(const PlaybackDecision& decision);
// The prefix followed by the level's advice.
std::string adviceLine(EnergyImpactLevel level, const PlaybackDecision& decision);

// The colour a level's dot is drawn in: the theme's named colour when the
// theme has one (GTK themes name success, warning and error colours, but no
// yellow), otherwise the fallback.
struct ImpactDotColour {
  std::optional<std::string_view> themeColourName;
  std::string_view fallback;  // "#rrggbb"

  bool operator==(const ImpactDotColour&) const = default;
};
ImpactDotColour impactDotColour(EnergyImpactLevel level);

}  // namespace orvelle
