#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// Reads where the running program is (/proc/self/exe) and lists the folders
// searched for its resources, in order: the installed data
// folder beside the executable (../share/tech.brackwell.Orvelle), the build
// tree's copy (resources/ beside the executable), the configured install prefix.
std::vector<std::string> readResourceSearchFolders();

// The file address ("file:///...") of a resource, or none when it is missing.
std::optional<std::string> resourceAddress(const std::string& name, const std::string& extension,
                                           const std::vector<std::string>& folders = readResourceSearchFolders());

}  // namespace orvelle
