/*
 * Finds the web and GPU helper processes that descend, directly or through other processes, from a
 * given process, by reading a proc-style process table. webProcessesDescendingFrom lists the
 * numeric entries under the root, parses each one's stat line with readStat into a parent and a
 * command name, and builds a parent-to-children map. It then walks down from the ancestor and
 * keeps each descendant whose name isWebProcessName accepts. The root is given at construction, so
 * any directory laid out like /proc can be scanned.
 */
#include "Web/Linux/WebProcessScanner.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace orvelle {

namespace {

// One process as read from its stat line: its parent's identifier and the command name between the
// parentheses.
struct ProcessEntry {
  pid_t parent = 0;
  std::string name;
};

// "PID (comm) state ppid ...": comm may hold spaces and parentheses, so it
// runs to the last ')'.
bool readStat(const std::string& path, ProcessEntry& entry) {
  std::ifstream file(path);
  std::string line;
  // An unreadable or empty file, such as that of a process that just ended, fails here.
  if (!std::getline(file, line)) return false;
  const auto open = line.find('(');
  // For "12 (a) b) S 1", open is 3 and close is 8, so the name is "a) b" and the rest, " S 1",
  // gives state S and parent 1.
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  entry.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  std::string state;
  long parent = 0;
  // The state field is read only to move past it; a line without a numeric parent is rejected.
  if (!(rest >> state >> parent)) return false;
  entry.parent = static_cast<pid_t>(parent);
  return true;
}

// Only names made of digits alone are process entries: an empty name fails the first check, and
// entries such as "self" fail the loop.
bool isNumber(const char* text) {
  if (!*text) return false;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

WebProcessScanner::WebProcessScanner(std::string procRoot) : procRoot_(std::move(procRoot)) {}

bool WebProcessScanner::isWebProcessName(const std::string& name) {
  // The executables are WebKitWebProcess and WebKitGPUProcess; the kernel
  // keeps the first 15 characters.
  return name.rfind("WebKitWebProces", 0) == 0 || name.rfind("WebKitGPUProces", 0) == 0;
}

ProcessIdentifiers WebProcessScanner::webProcessesDescendingFrom(pid_t ancestor) const {
  // closedir runs when this scope ends, on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(procRoot_.c_str()), closedir);
  // An unreadable root yields an empty set rather than an error.
  if (!directory) return {};
  std::map<pid_t, ProcessEntry> processes;
  while (const dirent* item = readdir(directory.get())) {
    if (!isNumber(item->d_name)) continue;
    ProcessEntry entry;
    // A process may end while we read; it is simply left out.
    if (readStat(procRoot_ + "/" + item->d_name + "/stat", entry)) {
      // The name was checked to be all digits, so strtol converts all of it.
      processes[static_cast<pid_t>(std::strtol(item->d_name, nullptr, 10))] = entry;
    }
  }
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, entry] : processes) children.emplace(entry.parent, pid);

  ProcessIdentifiers result;
  // Depth-first walk from the ancestor; visited keeps any process from being taken twice, so the
  // walk ends even if the snapshot's parent links loop.
  std::vector<pid_t> pending{ancestor};
  std::set<pid_t> visited{ancestor};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const pid_t child = it->second;
      if (!visited.insert(child).second) continue;
      // Processes that do not match are still walked through, so a web process started by an
      // intermediate process is found; identifiers of 0 or below are left out.
      if (isWebProcessName(processes[child].name) && child > 0) result.insert(static_cast<std::int32_t>(child));
      pending.push_back(child);
    }
  }
  return result;
}

}  // namespace orvelle
