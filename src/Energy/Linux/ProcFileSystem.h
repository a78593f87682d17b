#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Energy/ProcessResourceSnapshot.h"

namespace orvelle {

// From /proc/PID/stat.
struct ProcessStat {
  std::string name;  // the kernel's "comm", at most 15 characters
  ProcessIdentifier parent = 0;
  std::uint64_t userTicks = 0;  // of every thread, living or ended; clock ticks
  std::uint64_t systemTicks = 0;
};

// From /proc/PID/smaps_rollup, in bytes: each page shared by n processes
// counts 1/n for each.
struct ProportionalMemory {
  std::uint64_t pss = 0;
  std::uint64_t pssAnon = 0;
  std::uint64_t pssFile = 0;
  std::uint64_t pssShmem = 0;
  std::uint64_t swapPss = 0;
  // What the process itself made (file pages are mostly shared libraries).
  [[nodiscard]] std::uint64_t footprint() const { return pssAnon + pssShmem + swapPss; }
};

// One client of a graphics device as its fdinfo shows it.
struct DrmClientUsage {
  // The device: "drm-pdev" where the driver names one, else the device node
  // the file is open on ("226:128").
  std::string device;
  std::uint64_t clientIdentifier = 0;
  std::string driver;
  // "drm-engine-<name>: <n> ns", busy time per engine so far.
  std::map<std::string, std::uint64_t> engineNanoseconds;
};

// Reads the kernel's process files under a root folder ("/proc", or a fixture
// tree in tests). Every read is a fresh read; a process that ends meanwhile, or
// that we may not look into, gives none.
class ProcFileSystem {
 public:
  explicit ProcFileSystem(std::string root = "/proc");

  [[nodiscard]] const std::string& root() const { return root_; }

  // Every process folder, in no particular order.
  [[nodiscard]] std::vector<ProcessIdentifier> readProcesses() const;
  [[nodiscard]] std::optional<ProcessStat> readStat(ProcessIdentifier process) const;
  // Resident anonymous and shared memory plus swap, from /proc/PID/status:
  // the cheap figure (no page-table walk) of what the process holds.
  [[nodiscard]] std::optional<std::uint64_t> readMemoryFootprint(ProcessIdentifier process) const;
  // The exact, expensive figure: the kernel walks every page table for it.
  [[nodiscard]] std::optional<ProportionalMemory> readProportionalMemory(ProcessIdentifier process) const;
  // The graphics clients behind the process's file descriptors that are open
  // on DRM devices (character devices of major 226), one entry per open file;
  // none when the descriptors cannot be listed. Files whose driver publishes
  // no usage are left out.
  [[nodiscard]] std::optional<std::vector<DrmClientUsage>> readDrmClients(ProcessIdentifier process) const;

  static std::optional<ProcessStat> parseStat(std::string_view text);
  // The client in a DRM file's fdinfo text; none without a "drm-client-id".
  static std::optional<DrmClientUsage> parseDrmFdinfo(std::string_view text);

 private:
  [[nodiscard]] std::string processPath(ProcessIdentifier process, std::string_view file) const;

  std::string root_;
};

}  // namespace orvelle
