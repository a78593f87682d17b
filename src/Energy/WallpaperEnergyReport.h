#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Energy/EnergyImpactLevel.h"
#include "Energy/ProcessResourceSnapshot.h"

namespace orvelle {

// What the wallpaper cost over one sampling interval.
struct WallpaperEnergyReport {
  // Share of the graphics processor's time, 0 to 100.
  double graphicsPercentage = 0;
  // Percent of one core; above 100 on several cores, never capped.
  double processorPercentage = 0;
  // Sum of the footprints at the end of the interval.
  std::uint64_t memoryFootprintInBytes = 0;
  EnergyImpactLevel impact = EnergyImpactLevel::minimal;

  friend bool operator==(const WallpaperEnergyReport&, const WallpaperEnergyReport&) = default;

  // The report of the interval between two snapshots; none unless time moved
  // forward. Only processes in both snapshots whose counters did not go down
  // count towards the percentages; memory counts every process of `current`.
  static std::optional<WallpaperEnergyReport> between(const ProcessResourceSnapshot& previous, const ProcessResourceSnapshot& current);
};

}  // namespace orvelle
