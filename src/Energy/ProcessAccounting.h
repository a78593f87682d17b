#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Energy/ProcessResourceSnapshot.h"

namespace orvelle {

// What the host reports about one process: processor time in the host's own
// units (see nanosecondsPerProcessorTick) and the memory it holds.
struct ProcessUsageReading {
  std::uint64_t userTime = 0;
  std::uint64_t systemTime = 0;
  std::uint64_t memoryFootprintInBytes = 0;
};

// One value of a usage entry: graphics drivers report numbers, but a record
// may hold text where a number belongs.
using UsageValue = std::variant<std::uint64_t, std::string>;
using UsageEntry = std::map<std::string, UsageValue>;

// One client of a graphics device, as a process opened it: who created it
// ("pid 412, name") and its usage entries ("accumulatedGPUTime" nanoseconds per
// entry). Either is absent when the host has none or it has another shape.
struct AcceleratorUserClient {
  std::optional<std::string> creator;
  std::optional<std::vector<UsageEntry>> appUsage;
};

// The user clients of one graphics device.
struct Accelerator {
  std::vector<AcceleratorUserClient> userClients;
};

// The host's process accounting, as the sampler reads it.
class ProcessAccounting {
 public:
  virtual ~ProcessAccounting() = default;

  // Factor from the host's processor-time units to nanoseconds; fixed.
  [[nodiscard]] virtual double nanosecondsPerProcessorTick() const = 0;
  // None when the process is gone or may not be inspected.
  virtual std::optional<ProcessUsageReading> usage(ProcessIdentifier process) = 0;
  // Every graphics device with its user clients; none when they cannot be
  // listed. A host that finds clients per process need only look at
  // `processes`: the sampler keeps no other anyway.
  virtual std::optional<std::vector<Accelerator>> accelerators(const ProcessIdentifiers& processes) = 0;
  // Monotonic nanoseconds, not advancing while the machine sleeps.
  virtual std::uint64_t monotonicNanoseconds() = 0;
};

}  // namespace orvelle
