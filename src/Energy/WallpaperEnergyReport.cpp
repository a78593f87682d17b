/*
 * Turns two cumulative snapshots into rates: counter growth per process is summed, divided by the
 * elapsed time and expressed as a percentage.
 */
#include "Energy/WallpaperEnergyReport.h"

namespace orvelle {

namespace {

// Sums the growth of each process of `current` that also appears in `previous`; for example
// {1:100, 2:50} then {1:300, 2:40, 3:10} gives 200, since process 2 went down and process 3 is
// new.
double delta(const std::map<ProcessIdentifier, std::uint64_t>& previous, const std::map<ProcessIdentifier, std::uint64_t>& current) {
  double total = 0.0;
  for (const auto& [process, value] : current) {
    const auto before = previous.find(process);
    // A new process, a reused identifier (its counter went down) or a gone one adds nothing.
    if (before == previous.end() || value < before->second) continue;
    total += static_cast<double>(value - before->second);
  }
  return total;
}

}  // namespace

std::optional<WallpaperEnergyReport> WallpaperEnergyReport::between(const ProcessResourceSnapshot& previous,
                                                                    const ProcessResourceSnapshot& current) {
  if (current.timestampInNanoseconds <= previous.timestampInNanoseconds) return std::nullopt;
  const double elapsed = static_cast<double>(current.timestampInNanoseconds - previous.timestampInNanoseconds);

  WallpaperEnergyReport report;
  report.processorPercentage =
      delta(previous.processorTimeInNanosecondsByProcess, current.processorTimeInNanosecondsByProcess) / elapsed * 100.0;
  report.graphicsPercentage =
      delta(previous.graphicsTimeInNanosecondsByProcess, current.graphicsTimeInNanosecondsByProcess) / elapsed * 100.0;
  if (report.graphicsPercentage > 100.0) report.graphicsPercentage = 100.0;
  for (const auto& [process, bytes] : current.memoryFootprintInBytesByProcess) report.memoryFootprintInBytes += bytes;
  // With 2 s elapsed, 3 s of processor time and 0.5 s of graphics time give 150 % and 25 %, so the
  // score is 75 + 25 = 100.
  report.impact = energyImpactLevelForScore(0.5 * report.processorPercentage + report.graphicsPercentage);
  return report;
}

}  // namespace orvelle
