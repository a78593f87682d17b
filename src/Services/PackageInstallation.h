#pragma once

#include <optional>
#include <string>

namespace orvelle {

// Why the running program cannot be updated through its package, or none
// when it is the program the package installed: `runningProgram` is the
// executable's path, `packagedProgram` where the package puts it, and
// `packageFileList` the package manager's list of the package's files (one
// path a line), none when the package is not installed.
std::optional<std::string> packageInstallationProblem(const std::string& runningProgram, const std::string& packagedProgram,
                                                      const std::optional<std::string>& packageFileList);

}  // namespace orvelle
