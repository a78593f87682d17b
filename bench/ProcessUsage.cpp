#include "ProcessUsage.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace orvelle::bench {

namespace {

struct StatLine {
  std::string name;
  pid_t parent = 0;
  long long utime = 0;
  long long stime = 0;
};

// "PID (comm) state ppid ...": comm may hold spaces and parentheses, so it runs to the last ')'.
bool readStat(pid_t pid, StatLine& stat) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  // Fields from 3 (state) on; 4 is ppid, 14 utime, 15 stime.
  for (int index = 3; index <= 15 && rest >> field; ++index) {
    if (index == 4) stat.parent = static_cast<pid_t>(std::atol(field.c_str()));
    if (index == 14) stat.utime = std::atoll(field.c_str());
    if (index == 15) stat.stime = std::atoll(field.c_str());
  }
  return true;
}

bool isNumber(const char* text) {
  if (!*text) return false;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

ProportionalMemory& ProportionalMemory::operator+=(const ProportionalMemory& other) {
  pss += other.pss;
  pssAnon += other.pssAnon;
  pssFile += other.pssFile;
  pssShmem += other.pssShmem;
  swapPss += other.swapPss;
  return *this;
}

std::vector<ProcessInfo> processTree(pid_t root) {
  std::multimap<pid_t, ProcessInfo> children;
  std::string rootName;
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir("/proc"), closedir);
  if (!directory) return {};
  while (const dirent* item = readdir(directory.get())) {
    if (!isNumber(item->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(item->d_name));
    StatLine stat;
    if (!readStat(pid, stat)) continue;  // ended while we read
    if (pid == root) rootName = stat.name;
    children.emplace(stat.parent, ProcessInfo{pid, stat.name});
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
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
  if (!file) return false;
  memory = {};
  bool any = false;
  std::string key;
  long long value = 0;
  std::string unit;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    if (!(fields >> key >> value)) continue;
    if (key == "Pss:") memory.pss = value, any = true;
    if (key == "Pss_Anon:") memory.pssAnon = value;
    if (key == "Pss_File:") memory.pssFile = value;
    if (key == "Pss_Shmem:") memory.pssShmem = value;
    if (key == "SwapPss:") memory.swapPss = value;
  }
  return any;
}

long long processorTicks(pid_t pid) {
  StatLine stat;
  return readStat(pid, stat) ? stat.utime + stat.stime : -1;
}

std::map<pid_t, long long> processorSample(const std::vector<ProcessInfo>& processes) {
  std::map<pid_t, long long> ticks;
  for (const auto& process : processes) ticks[process.pid] = processorTicks(process.pid);
  return ticks;
}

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

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  file >> one >> five >> fifteen;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

}  // namespace orvelle::bench
