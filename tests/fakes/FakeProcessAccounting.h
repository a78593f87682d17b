#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Energy/ProcessAccounting.h"

namespace orvelle::testing {

// Host accounting the test fills in. Records the order of its calls, so a test
// can see that the timestamp is read after everything else.
class FakeProcessAccounting final : public ProcessAccounting {
 public:
  [[nodiscard]] double nanosecondsPerProcessorTick() const override { return nanosecondsPerTick; }
  std::optional<ProcessUsageReading> usage(ProcessIdentifier process) override {
    calls.push_back("usage " + std::to_string(process));
    const auto found = usages.find(process);
    if (found == usages.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::vector<Accelerator>> accelerators(const ProcessIdentifiers&) override {
    calls.push_back("accelerators");
    return acceleratorList;
  }
  std::uint64_t monotonicNanoseconds() override {
    calls.push_back("clock");
    return now;
  }

  double nanosecondsPerTick = 1.0;
  std::map<ProcessIdentifier, ProcessUsageReading> usages;
  // None: the accelerators cannot be listed.
  std::optional<std::vector<Accelerator>> acceleratorList = std::vector<Accelerator>{};
  std::uint64_t now = 1'000'000'000;
  std::vector<std::string> calls;
};

}  // namespace orvelle::testing
