/*
 * Counts observers and, while any remain, repeats a timer that snapshots the watched processes and
 * reports on each pair of consecutive snapshots. The first observer takes the baseline before the
 * timer starts; the last cancels the timer and drops the baseline, so a restart never reports
 * across the idle gap. Reports go to an observable value and a debug line.
 */
#include "Energy/WallpaperEnergyMonitor.h"

#include <cstdio>
#include <string>

namespace orvelle {

WallpaperEnergyMonitor::WallpaperEnergyMonitor(std::unique_ptr<ProcessResourceSampling> sampler,
                                               ProcessIdentifiersProvider processIdentifiersProvider, ProcessIdentifier ownProcess,
                                               Scheduler& scheduler)
    : sampler_(std::move(sampler)),
      processIdentifiersProvider_(std::move(processIdentifiersProvider)),
      ownProcess_(ownProcess),
      scheduler_(scheduler) {}

void WallpaperEnergyMonitor::beginObserving() {
  ++observerCount_;
  if (samplingTimer_) return;
  // Taken before the timer exists, so the first tick already has an interval to report on.
  previousSnapshot_ = takeSnapshot();
  // The handle cancels the timer when the monitor goes, so the action never outlives it.
  samplingTimer_ = scheduler_.scheduleRepeating(samplingInterval, Duration{0}, [this] { sample(); });
  log_.debug("energy measuring started");
}

void WallpaperEnergyMonitor::endObserving() {
  if (observerCount_ > 1) {
    --observerCount_;
    return;
  }
  // A call made at count zero also lands here and leaves the count at zero.
  observerCount_ = 0;
  samplingTimer_.reset();
  previousSnapshot_.reset();
  log_.debug("energy measuring stopped");
}

ProcessResourceSnapshot WallpaperEnergyMonitor::takeSnapshot() {
  ProcessIdentifiers processes = processIdentifiersProvider_ ? processIdentifiersProvider_() : ProcessIdentifiers{};
  processes.insert(ownProcess_);
  return sampler_->snapshot(processes);
}

void WallpaperEnergyMonitor::sample() {
  ProcessResourceSnapshot current = takeSnapshot();
  if (previousSnapshot_) {
    if (const auto report = WallpaperEnergyReport::between(*previousSnapshot_, current)) {
      latestReport_.set(*report);
      char line[256];
      std::snprintf(line, sizeof line, "energy: GPU %.*f %%, CPU %.*f %%, memory %llu bytes, impact %s, processes %ld", 1,
                    report->graphicsPercentage, 1, report->processorPercentage,
                    static_cast<unsigned long long>(report->memoryFootprintInBytes), std::string(displayName(report->impact)).c_str(),
                    static_cast<long>(current.processorTimeInNanosecondsByProcess.size()));
      log_.debug(line);
    }
  }
  // Kept even when no report came out, so the next tick measures from this reading.
  previousSnapshot_ = std::move(current);
}

}  // namespace orvelle
