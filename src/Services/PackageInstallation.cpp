/*
 * Decides whether the running executable is the packaged one. It strips the kernel's " (deleted)"
 * suffix, compares the result with the packaged path, then looks for that exact path among the
 * package's files. For example, "/usr/bin/app (deleted)" matches "/usr/bin/app" once stripped.
 */
#include "Services/PackageInstallation.h"

#include <sstream>

namespace orvelle {

std::optional<std::string> packageInstallationProblem(const std::string& runningProgram, const std::string& packagedProgram,
                                                      const std::optional<std::string>& packageFileList) {
  // After the package was upgraded under a running program, the kernel names
  // the replaced executable "<path> (deleted)".
  std::string running = runningProgram;
  const std::string replaced = " (deleted)";
  if (running.size() > replaced.size() && running.compare(running.size() - replaced.size(), replaced.size(), replaced) == 0) {
    running.resize(running.size() - replaced.size());
  }
  if (running != packagedProgram) return "running from " + running + ", not from the installed package";
  if (!packageFileList) return "the orvelle package is not installed";
  std::istringstream lines(*packageFileList);
  for (std::string line; std::getline(lines, line);) {
    // Lines must match whole. getline strips only the newline, so a line ending in a carriage
    // return or space never matches.
    if (line == packagedProgram) return std::nullopt;
  }
  return packagedProgram + " does not belong to the orvelle package";
}

}  // namespace orvelle
