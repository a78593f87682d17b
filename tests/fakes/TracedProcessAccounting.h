#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Energy/ProcessAccounting.h"
#include "fakes/ManualScheduler.h"

namespace orvelle::testing {

// Processor time that follows the test's scheduler: each process has a trace
// giving the milliseconds of processor time it uses in each second (counted
// from the scheduler's zero). A process without a trace is gone.
class TracedProcessAccounting final : public ProcessAccounting {
 public:
  using Trace = std::function<double(int second)>;

  explicit TracedProcessAccounting(const ManualScheduler& scheduler) : scheduler_(scheduler) {}

  static Trace steady(double millisecondsPerSecond) {
    return [millisecondsPerSecond](int) { return millisecondsPerSecond; };
  }
  // The listed seconds, then `after` for every later one.
  static Trace seconds(std::vector<double> perSecond, double after = 0) {
    return [perSecond = std::move(perSecond), after](int second) {
      return second < static_cast<int>(perSecond.size()) ? perSecond[static_cast<std::size_t>(second)] : after;
    };
  }

  [[nodiscard]] double nanosecondsPerProcessorTick() const override { return 1e6; }  // ticks are milliseconds here
  std::optional<ProcessUsageReading> usage(ProcessIdentifier process) override {
    ++reads;
    const auto found = traces.find(process);
    if (found == traces.end()) return std::nullopt;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler_.now()).count();
    double used = 0;
    for (int second = 0; second < now / 1000; ++second) used += found->second(second);
    used += found->second(static_cast<int>(now / 1000)) * static_cast<double>(now % 1000) / 1000.0;
    return ProcessUsageReading{static_cast<std::uint64_t>(used), 0, 0};
  }
  std::optional<std::vector<Accelerator>> accelerators(const ProcessIdentifiers&) override { return std::vector<Accelerator>{}; }
  std::uint64_t monotonicNanoseconds() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(scheduler_.now()).count());
  }

  std::map<ProcessIdentifier, Trace> traces;
  int reads = 0;

 private:
  const ManualScheduler& scheduler_;
};

}  // namespace orvelle::testing
