#pragma once

#include <cstdint>
#include <map>

#include "Foundation/ProcessIdentifiers.h"

namespace orvelle {

using ProcessIdentifier = std::int32_t;

// Cumulative readings of a set of processes at one moment. A process is in a
// map only if that reading succeeded for it, so the maps need not share keys.
struct ProcessResourceSnapshot {
  // Monotonic clock, not advancing while the machine sleeps.
  std::uint64_t timestampInNanoseconds = 0;
  // User plus system time of all the process's threads so far.
  std::map<ProcessIdentifier, std::uint64_t> processorTimeInNanosecondsByProcess;
  // Graphics-processor time so far, summed over every graphics device.
  std::map<ProcessIdentifier, std::uint64_t> graphicsTimeInNanosecondsByProcess;
  // Physical memory the process holds now.
  std::map<ProcessIdentifier, std::uint64_t> memoryFootprintInBytesByProcess;

  friend bool operator==(const ProcessResourceSnapshot&, const ProcessResourceSnapshot&) = default;
};

}  // namespace orvelle
