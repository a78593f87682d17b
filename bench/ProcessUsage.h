#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace orvelle::bench {

// One process as /proc shows it.
struct ProcessInfo {
  pid_t pid = 0;
  std::string name;  // the kernel's 15-character comm
};

// Memory of one process from /proc/PID/smaps_rollup, in KiB.
struct ProportionalMemory {
  long long pss = 0;
  long long pssAnon = 0;
  long long pssFile = 0;
  long long pssShmem = 0;
  long long swapPss = 0;
  // What the process itself made: anonymous and shared-memory pages and its
  // share of swapped-out ones (file pages are mostly shared libraries).
  [[nodiscard]] long long footprint() const { return pssAnon + pssShmem + swapPss; }
  ProportionalMemory& operator+=(const ProportionalMemory& other);
};

// `root` and every process below it (children, grandchildren, ...), root first.
std::vector<ProcessInfo> processTree(pid_t root);

// False when the process is gone or unreadable.
bool readProportionalMemory(pid_t pid, ProportionalMemory& memory);

// utime + stime in clock ticks, or -1 when the process is gone.
long long processorTicks(pid_t pid);

// Processor ticks of every process of a tree at one moment.
std::map<pid_t, long long> processorSample(const std::vector<ProcessInfo>& processes);

// Percent of one core used between two samples `seconds` apart, counting the
// processes present in both.
double processorPercent(const std::map<pid_t, long long>& before, const std::map<pid_t, long long>& after, double seconds);

// The three load averages, for judging how busy the machine was.
std::string loadAverage();

}  // namespace orvelle::bench
