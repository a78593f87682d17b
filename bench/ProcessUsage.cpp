/*
 * Reads per-process figures from /proc for the benchmarks through one shared ProcFileSystem
 * reader. processTree walks parent links breadth-first from a root. Memory and tick readings come
 * back false or −1 for processes that have gone. processorPercent pairs two tick samples by pid
 * and turns their difference into percent of one core.
 */
#include "ProcessUsage.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "Energy/Linux/ProcFileSystem.h"

namespace orvelle::bench {

namespace {

// Built on first use and shared by every function here.
const ProcFileSystem& proc() {
  static const ProcFileSystem fileSystem;
  return fileSystem;
}

// The division truncates: 1023 bytes read as 0 KiB.
long long kibibytes(std::uint64_t bytes) { return static_cast<long long>(bytes / 1024); }

}  // namespace

ProportionalMemory& ProportionalMemory::operator+=(const ProportionalMemory& other) {
  pss += other.pss;
  pssAnon += other.pssAnon;
  pssFile += other.pssFile;
  pssShmem += other.pssShmem;
  swapPss += other.swapPss;
  return *this;
}

// One pass over the /proc listing maps each parent to its children. The walk then appends the
// children of each entry in turn, and the visited set keeps a pid from being added twice. An empty
// result means the root itself was not found.
std::vector<ProcessInfo> processTree(pid_t root) {
  std::multimap<pid_t, ProcessInfo> children;
  std::string rootName;
  for (const ProcessIdentifier pid : proc().readProcesses()) {
    const auto stat = proc().readStat(pid);
    if (!stat) continue;  // ended while we read
    if (pid == root) rootName = stat->name;
    children.emplace(stat->parent, ProcessInfo{pid, stat->name});
  }
  if (rootName.empty()) return {};
  std::vector<ProcessInfo> result{{root, rootName}};
  std::set<pid_t> visited{root};
  for (std::size_t next = 0; next < result.size(); ++next) {
    auto [first, last] = children.equal_range(result[next].pid);
    for (auto it = first; it != last; ++it) {
      if (visited.insert(it->second.pid).second) result.push_back(it->second);
    }
  }
  return result;
}

bool readProportionalMemory(pid_t pid, ProportionalMemory& memory) {
  const auto read = proc().readProportionalMemory(pid);
  if (!read) return false;
  memory.pss = kibibytes(read->pss);
  memory.pssAnon = kibibytes(read->pssAnon);
  memory.pssFile = kibibytes(read->pssFile);
  memory.pssShmem = kibibytes(read->pssShmem);
  memory.swapPss = kibibytes(read->swapPss);
  return true;
}

long long processorTicks(pid_t pid) {
  const auto stat = proc().readStat(pid);
  return stat ? static_cast<long long>(stat->userTicks + stat->systemTicks) : -1;
}

std::map<pid_t, long long> processorSample(const std::vector<ProcessInfo>& processes) {
  std::map<pid_t, long long> ticks;
  for (const auto& process : processes) ticks[process.pid] = processorTicks(process.pid);
  return ticks;
}

// Computed as tick difference / ticks per second / seconds × 100. For example, 250 ticks at 100
// per second over 10 s give 25 %, and several busy processes together can pass 100. Pids reading
// −1, or missing from `before`, are left out. A non-positive `seconds` gives 0.
double processorPercent(const std::map<pid_t, long long>& before, const std::map<pid_t, long long>& after, double seconds) {
  static const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  long long ticks = 0;
  for (const auto& [pid, end] : after) {
    auto start = before.find(pid);
    if (end < 0 || start == before.end() || start->second < 0) continue;
    ticks += end - start->second;
  }
  return seconds > 0 ? static_cast<double>(ticks) / ticksPerSecond / seconds * 100.0 : 0.0;
}

// An unreadable /proc/loadavg leaves all three at zero, printed as "0.00 0.00 0.00".
std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  file >> one >> five >> fifteen;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

}  // namespace orvelle::bench
