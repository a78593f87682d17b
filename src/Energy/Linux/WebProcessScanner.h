#pragma once

#include <string>

#include "Energy/Linux/ProcFileSystem.h"
#include "Foundation/ProcessIdentifiers.h"

namespace orvelle {

// Finds the web engine's content and GPU processes among the descendants of a
// process by reading /proc. Under the sandbox a web process sits a few levels
// down, below bubblewrap, so the whole subtree is searched. The network
// process and helpers such as the D-Bus proxy are not counted.
class WebProcessScanner {
 public:
  explicit WebProcessScanner(std::string procRoot = "/proc");

  [[nodiscard]] ProcessIdentifiers webProcessesDescendingFrom(ProcessIdentifier ancestor) const;
  // The content processes only (the pages), without the GPU process.
  [[nodiscard]] ProcessIdentifiers webContentProcessesDescendingFrom(ProcessIdentifier ancestor) const;

  // Whether a process name (the kernel's 15-character "comm") is a web content
  // or GPU process.
  static bool isWebProcessName(const std::string& name);
  static bool isWebContentProcessName(const std::string& name);

 private:
  [[nodiscard]] ProcessIdentifiers descendantsNamed(ProcessIdentifier ancestor, bool (*isWanted)(const std::string&)) const;

  ProcFileSystem proc_;
};

}  // namespace orvelle
