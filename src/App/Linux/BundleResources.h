#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// Folders searched for the program's resources, in order: the installed data
// folder beside the executable (../share/tech.brackwell.Orvelle), the build
// tree's copy (resources/ beside the executable), the configured install prefix.
std::vector<std::string> resourceSearchFolders();

// The file address ("file:///...") of a resource, or none when it is missing.
std::optional<std::string> resourceAddress(const std::string& name, const std::string& extension,
                                           const std::vector<std::string>& folders = resourceSearchFolders());

}  // namespace orvelle
