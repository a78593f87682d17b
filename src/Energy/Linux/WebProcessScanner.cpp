/*
 * Reads the stat of every process under the proc root, links each process to its parent, and walks
 * the tree below the given ancestor depth-first, keeping the descendants whose name passes the
 * given test; the ancestor itself is never in the result.
 */
#include "Energy/Linux/WebProcessScanner.h"

#include <map>
#include <vector>

namespace orvelle {

WebProcessScanner::WebProcessScanner(std::string procRoot) : proc_(std::move(procRoot)) {}

// rfind at position 0 is a prefix test, so a name matches whether or not the kernel cut it short.
bool WebProcessScanner::isWebProcessName(const std::string& name) {
  // The executables are WebKitWebProcess and WebKitGPUProcess; the kernel
  // keeps the first 15 characters.
  return name.rfind("WebKitWebProces", 0) == 0 || name.rfind("WebKitGPUProces", 0) == 0;
}

bool WebProcessScanner::isWebContentProcessName(const std::string& name) { return name.rfind("WebKitWebProces", 0) == 0; }

ProcessIdentifiers WebProcessScanner::webProcessesDescendingFrom(ProcessIdentifier ancestor) const {
  return descendantsNamed(ancestor, &isWebProcessName);
}

ProcessIdentifiers WebProcessScanner::webContentProcessesDescendingFrom(ProcessIdentifier ancestor) const {
  return descendantsNamed(ancestor, &isWebContentProcessName);
}

ProcessIdentifiers WebProcessScanner::descendantsNamed(ProcessIdentifier ancestor, bool (*isWanted)(const std::string&)) const {
  std::map<ProcessIdentifier, ProcessStat> processes;
  for (const ProcessIdentifier process : proc_.readProcesses()) {
    // A process may end while we read; it is simply left out.
    if (auto stat = proc_.readStat(process)) processes[process] = std::move(*stat);
  }
  std::multimap<ProcessIdentifier, ProcessIdentifier> children;
  for (const auto& [process, stat] : processes) children.emplace(stat.parent, process);

  ProcessIdentifiers result;
  std::vector<ProcessIdentifier> pending{ancestor};
  // Marks each process as seen, so that each one is visited once even if the parent links form a
  // loop.
  ProcessIdentifiers visited{ancestor};
  while (!pending.empty()) {
    const ProcessIdentifier parent = pending.back();
    pending.pop_back();
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const ProcessIdentifier child = it->second;
      if (!visited.insert(child).second) continue;
      // The name lookup always finds an entry, since children were built only from processes read
      // above.
      if (child > 0 && isWanted(processes[child].name)) result.insert(child);
      pending.push_back(child);
    }
  }
  return result;
}

}  // namespace orvelle
