#pragma once

#include <string>

#include "Energy/Linux/ProcFileSystem.h"
#include "Energy/ProcessAccounting.h"

namespace orvelle {

// Process accounting from the Linux kernel.
//
// - Processor time: by default the process's CPU-time clock
//   (clock_getcpuclockid), in nanoseconds, for all its threads including ended
//   ones; /proc/PID/stat counts the same time in 10 ms ticks, too coarse for a
//   2-second interval (one tick is 0.5 % of a core). The stat source is there for
//   fixture trees, where no clock can stand in.
// - Memory: RssAnon + RssShmem + VmSwap from /proc/PID/status. smaps_rollup's
//   proportional figure costs a page-table walk (milliseconds for a web process,
//   under the process's memory-map lock), too much for a 2-second timer.
// - Graphics: the DRM clients open in each process, one accelerator per device,
//   each client once (several processes may hold one client through a passed
//   descriptor: it counts for the one with the lowest identifier, normally the
//   one that opened it), described as "pid N, name" with one usage entry per
//   engine.
class LinuxProcessAccounting final : public ProcessAccounting {
 public:
  enum class ProcessorTimeSource { processClock, statTicks };

  // `drmDeviceFolder`: when it does not exist the machine has no graphics
  // device and no descriptor is looked at.
  explicit LinuxProcessAccounting(ProcFileSystem procFileSystem = ProcFileSystem(),
                                  ProcessorTimeSource processorTimeSource = ProcessorTimeSource::processClock,
                                  std::string drmDeviceFolder = "/dev/dri");

  [[nodiscard]] double nanosecondsPerProcessorTick() const override;
  std::optional<ProcessUsageReading> usage(ProcessIdentifier process) override;
  std::optional<std::vector<Accelerator>> accelerators(const ProcessIdentifiers& processes) override;
  std::uint64_t monotonicNanoseconds() override;

 private:
  ProcFileSystem proc_;
  ProcessorTimeSource processorTimeSource_;
  std::string drmDeviceFolder_;
};

}  // namespace orvelle
