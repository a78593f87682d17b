#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Energy/WallpaperEnergyMonitor.h"
#include "Foundation/Subscription.h"
#include "Playback/PlaybackDecision.h"
#include "Settings/EnergyUsageText.h"

namespace orvelle {

// What the energy section shows once a report exists.
struct EnergyUsageFigures {
  std::string impactName;
  ImpactDotColour dotColour;
  std::string graphics;
  std::string processor;
  std::string memory;
  std::string advice;

  bool operator==(const EnergyUsageFigures&) const = default;
};

// The energy section without a window. It keeps the monitor measuring exactly
// while the section is on screen: every sectionShown() is matched by one
// endObserving(), from sectionLeft() or at the latest when the model goes.
class EnergyUsageSectionModel {
 public:
  using DecisionReader = std::function<PlaybackDecision()>;

  // `monitor` must outlive the model.
  EnergyUsageSectionModel(WallpaperEnergyMonitor& monitor, DecisionReader playbackDecision);
  ~EnergyUsageSectionModel();
  EnergyUsageSectionModel(const EnergyUsageSectionModel&) = delete;
  EnergyUsageSectionModel& operator=(const EnergyUsageSectionModel&) = delete;

  // Repeated calls without a leaving in between count once.
  void sectionShown();
  void sectionLeft();
  [[nodiscard]] bool isObserving() const { return observing_; }

  // None until the first report after launch: the section shows "Measuring…".
  [[nodiscard]] std::optional<EnergyUsageFigures> figures() const;

  // Told when the monitor publishes a different report.
  [[nodiscard]] Subscription subscribe(std::function<void()> onChange) { return monitor_.subscribe(std::move(onChange)); }

 private:
  WallpaperEnergyMonitor& monitor_;
  DecisionReader playbackDecision_;
  bool observing_ = false;
};

}  // namespace orvelle
