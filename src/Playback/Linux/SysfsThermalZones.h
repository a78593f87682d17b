#pragma once

#include <map>
#include <string>

#include "Playback/SystemConditionEvents.h"

namespace orvelle {

// The thermal state from the kernel's thermal zones: a zone whose temperature
// has reached its lowest passive, hot or critical trip point makes the state
// serious (critical at its critical trip point). A zone stays hot until it
// has cooled `tolerance` below that trip point, so a temperature hovering at
// the trip does not flap.
class SysfsThermalZones {
 public:
  static constexpr int defaultToleranceInMillidegrees = 2000;

  explicit SysfsThermalZones(std::string root = "/sys/class/thermal",
                             int toleranceInMillidegrees = defaultToleranceInMillidegrees);

  // Reads every zone again. Unreadable zones and trip points are skipped.
  ThermalState read();

  // Whether the last read found any zone with a usable trip point.
  [[nodiscard]] bool hasZones() const { return hasZones_; }
  [[nodiscard]] const std::string& root() const { return root_; }

 private:
  std::string root_;
  int tolerance_;
  bool hasZones_ = false;
  // The state each zone was last in, by zone folder name.
  std::map<std::string, ThermalState> zoneStates_;
};

}  // namespace orvelle
