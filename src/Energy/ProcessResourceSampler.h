#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Energy/ProcessAccounting.h"
#include "Energy/ProcessResourceSampling.h"

namespace orvelle {

// Reads processor time, memory and graphics time of the requested processes
// from the host's accounting. Keeps no history: every snapshot is an
// independent reading of cumulative counters, taken on the main thread.
//
// A sum or conversion that would not fit in 64 bits leaves that reading out of
// the snapshot (as if the process could not be read) rather than wrapping or
// saturating, so it can never show up as a huge delta later.
class SystemProcessResourceSampler final : public ProcessResourceSampling {
 public:
  // `accounting` must outlive the sampler.
  explicit SystemProcessResourceSampler(ProcessAccounting& accounting);

  ProcessResourceSnapshot snapshot(const ProcessIdentifiers& processIdentifiers) override;

  [[nodiscard]] double nanosecondsPerMachTick() const { return nanosecondsPerMachTick_; }

  // The owner of a user client from its creator text: "pid " followed by the
  // decimal identifier; whatever follows the number is ignored.
  static std::optional<ProcessIdentifier> processIdentifierFromCreator(std::string_view creator);
  // The graphics time of a user client: its entries' "accumulatedGPUTime"
  // numbers added up; none when the sum would overflow.
  static std::optional<std::uint64_t> accumulatedGraphicsTime(const std::vector<UsageEntry>& appUsage);

 private:
  std::map<ProcessIdentifier, std::uint64_t> graphicsTimeOfAllProcesses(const ProcessIdentifiers& processIdentifiers);

  ProcessAccounting& accounting_;
  double nanosecondsPerMachTick_;
};

}  // namespace orvelle
