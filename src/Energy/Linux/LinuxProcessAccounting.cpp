/*
 * Reads a process's processor time and memory from the kernel, and gathers graphics-engine time
 * per device from the DRM files its processes hold open. Processor time comes either from the
 * process CPU-time clock in nanoseconds or from stat ticks. nanosecondsPerProcessorTick gives the
 * scale a reading uses, and monotonicNanoseconds gives the elapsed interval to divide it by.
 */
#include "Energy/Linux/LinuxProcessAccounting.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <utility>

namespace orvelle {

namespace {

std::uint64_t nanoseconds(const timespec& time) {
  // Example: 2 s and 500 ns give 2,000,000,500.
  return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(time.tv_nsec);
}

}  // namespace

LinuxProcessAccounting::LinuxProcessAccounting(ProcFileSystem procFileSystem, ProcessorTimeSource processorTimeSource,
                                               std::string drmDeviceFolder)
    : proc_(std::move(procFileSystem)), processorTimeSource_(processorTimeSource), drmDeviceFolder_(std::move(drmDeviceFolder)) {}

double LinuxProcessAccounting::nanosecondsPerProcessorTick() const {
  if (processorTimeSource_ == ProcessorTimeSource::processClock) return 1.0;
  // Looked up once per program. At 100 ticks per second each tick is 10,000,000 ns, and 100 is
  // also assumed when sysconf reports nothing usable.
  static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  return 1e9 / static_cast<double>(ticksPerSecond > 0 ? ticksPerSecond : 100);
}

std::optional<ProcessUsageReading> LinuxProcessAccounting::usage(ProcessIdentifier process) {
  ProcessUsageReading reading;
  if (processorTimeSource_ == ProcessorTimeSource::processClock) {
    // The clock of a process that has ended cannot be read: the process is missing.
    clockid_t clock{};
    timespec time{};
    if (process <= 0 || clock_getcpuclockid(process, &clock) != 0 || clock_gettime(clock, &time) != 0) return std::nullopt;
    reading.userTime = nanoseconds(time);  // user and system together
  } else {
    const auto stat = proc_.readStat(process);
    if (!stat) return std::nullopt;
    reading.userTime = stat->userTicks;
    reading.systemTime = stat->systemTicks;
  }
  // A process with no memory lines, such as a kernel thread or zombie, yields no reading at all,
  // even when its processor time was read.
  const auto footprint = proc_.readMemoryFootprint(process);
  if (!footprint) return std::nullopt;
  reading.memoryFootprintInBytes = *footprint;
  return reading;
}

std::optional<std::vector<Accelerator>> LinuxProcessAccounting::accelerators(const ProcessIdentifiers& processes) {
  std::vector<Accelerator> result;
  struct stat folder {};
  // A missing device folder gives an empty list rather than none, so a machine without graphics
  // reads as zero usage.
  if (stat(drmDeviceFolder_.c_str(), &folder) != 0) return result;

  std::map<std::string, std::size_t> acceleratorByDevice;
  std::set<std::pair<std::string, std::uint64_t>> counted;
  // In ascending order, so a shared client goes to its lowest holder.
  for (const ProcessIdentifier process : processes) {
    const auto clients = proc_.readDrmClients(process);
    if (!clients || clients->empty()) continue;
    const auto stat = proc_.readStat(process);
    const std::string creator = "pid " + std::to_string(process) + ", " + (stat ? stat->name : std::string());
    for (const DrmClientUsage& client : *clients) {
      // The pair of device and client identifier marks a client already credited to an earlier
      // process, so later holders skip it.
      if (!counted.emplace(client.device, client.clientIdentifier).second) continue;
      // Maps each device to its slot in result, appending a fresh accelerator the first time that
      // device appears.
      auto [position, added] = acceleratorByDevice.emplace(client.device, result.size());
      if (added) result.emplace_back();
      std::vector<UsageEntry> appUsage;
      // Engine names are dropped: each engine becomes one entry under the same key, so a client
      // with two engines contributes two entries.
      for (const auto& [engine, time] : client.engineNanoseconds) appUsage.push_back({{"accumulatedGPUTime", time}});
      result[position->second].userClients.push_back({creator, std::move(appUsage)});
    }
  }
  return result;
}

std::uint64_t LinuxProcessAccounting::monotonicNanoseconds() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return nanoseconds(time);
}

}  // namespace orvelle
