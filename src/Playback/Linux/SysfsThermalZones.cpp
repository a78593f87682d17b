/*
 * Derives one thermal state from the kernel's thermal zone folders under root_. Each read lists
 * the thermal_zone entries and collects each zone's passive, hot and critical trip temperatures.
 * It compares the current temperature with them, using the zone's previous state in zoneStates_
 * for the hysteresis. The highest state of any zone is returned.
 */
#include "Playback/Linux/SysfsThermalZones.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace orvelle {

namespace {

std::optional<std::string> readLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::optional<long> readMillidegrees(const std::string& path) {
  auto line = readLine(path);
  if (!line || line->empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(line->c_str(), &end, 10);
  // The whole line must be a base-10 number: "45000" gives 45000, while "45000C" or an
  // out-of-range value gives nothing.
  if (errno != 0 || end == line->c_str() || *end != '\0') return std::nullopt;
  return value;
}

struct TripPoints {
  std::optional<long> lowestHot;  // lowest passive, hot or critical trip
  std::optional<long> critical;
};

TripPoints tripPoints(const std::string& zone) {
  TripPoints trips;
  // Indices are read upward from 0, at most 64, and reading stops at the first missing type file,
  // so a gap hides any later trips.
  for (int index = 0; index < 64; ++index) {
    const std::string prefix = zone + "/trip_point_" + std::to_string(index);
    auto type = readLine(prefix + "_type");
    if (!type) break;
    if (*type != "passive" && *type != "hot" && *type != "critical") continue;
    auto temperature = readMillidegrees(prefix + "_temp");
    // Firmware marks unused trips with zero or absurd values.
    if (!temperature || *temperature <= 0) continue;
    // Critical trips count toward lowestHot too, so a zone with only a critical trip at 100000 has
    // both lowestHot and critical at 100000.
    trips.lowestHot = trips.lowestHot ? std::min(*trips.lowestHot, *temperature) : *temperature;
    if (*type == "critical") trips.critical = trips.critical ? std::min(*trips.critical, *temperature) : *temperature;
  }
  return trips;
}

std::vector<std::string> zoneNames(const std::string& root) {
  std::vector<std::string> names;
  DIR* dir = opendir(root.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The prefix test also drops the "." and ".." entries.
    if (name.rfind("thermal_zone", 0) == 0) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

SysfsThermalZones::SysfsThermalZones(std::string root, int toleranceInMillidegrees)
    : root_(std::move(root)), tolerance_(toleranceInMillidegrees) {}

ThermalState SysfsThermalZones::read() {
  ThermalState overall = ThermalState::nominal;
  std::map<std::string, ThermalState> states;
  hasZones_ = false;
  for (const auto& name : zoneNames(root_)) {
    const std::string zone = root_ + "/" + name;
    const TripPoints trips = tripPoints(zone);
    if (!trips.lowestHot) continue;
    // A zone counts as present once it has a usable trip, even if its temperature then cannot be
    // read.
    hasZones_ = true;
    auto temperature = readMillidegrees(zone + "/temp");
    // A zone with no reading is left out of states, so its previous state is forgotten and it
    // starts again from nominal.
    if (!temperature) continue;
    const ThermalState previous = zoneStates_.count(name) ? zoneStates_[name] : ThermalState::nominal;
    // With a trip of 90000 and tolerance 2000, a zone that is already serious stays serious at
    // 88500 and drops at 88000, while a nominal zone needs 90000. States are compared by the
    // enum's order, as std::max below does.
    auto reached = [&](long trip, ThermalState state) {
      // Once in a state, leave it only after cooling `tolerance` below its trip.
      return *temperature >= trip || (previous >= state && *temperature > trip - tolerance_);
    };
    ThermalState state = ThermalState::nominal;
    // The critical trip is checked first, so a zone past both trips reports critical.
    if (trips.critical && reached(*trips.critical, ThermalState::critical)) {
      state = ThermalState::critical;
    } else if (reached(*trips.lowestHot, ThermalState::serious)) {
      state = ThermalState::serious;
    }
    states[name] = state;
    overall = std::max(overall, state);
  }
  // Replacing the whole map drops zones that vanished or lost their trips.
  zoneStates_ = std::move(states);
  return overall;
}

}  // namespace orvelle
