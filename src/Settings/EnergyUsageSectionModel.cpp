/*
 * Turns the energy monitor's latest report into the section's texts and dot colour, and starts or
 * stops the monitor's observation as the section appears and leaves; observing_ makes each
 * beginObserving pair with at most one endObserving.
 */
#include "Settings/EnergyUsageSectionModel.h"

#include "Foundation/Translation.h"

namespace orvelle {

EnergyUsageSectionModel::EnergyUsageSectionModel(WallpaperEnergyMonitor& monitor, DecisionReader playbackDecision)
    : monitor_(monitor), playbackDecision_(std::move(playbackDecision)) {}

// This covers a model torn down while its section is still shown; sectionLeft returns at once when
// observation has already ended.
EnergyUsageSectionModel::~EnergyUsageSectionModel() { sectionLeft(); }

void EnergyUsageSectionModel::sectionShown() {
  if (observing_) return;
  observing_ = true;
  monitor_.beginObserving();
}

void EnergyUsageSectionModel::sectionLeft() {
  if (!observing_) return;
  observing_ = false;
  monitor_.endObserving();
}

// The playback decision is read on every call, not kept, so the advice line follows playback as it
// is now.
std::optional<EnergyUsageFigures> EnergyUsageSectionModel::figures() const {
  const auto& report = monitor_.latestReport();
  if (!report) return std::nullopt;
  return EnergyUsageFigures{std::string(translated(displayName(report->impact).data())),
                            impactDotColour(report->impact),
                            energyPercentageText(report->graphicsPercentage),
                            processorUsageText(report->processorPercentage),
                            memoryFootprintText(report->memoryFootprintInBytes),
                            adviceLine(report->impact, playbackDecision_())};
}

}  // namespace orvelle
