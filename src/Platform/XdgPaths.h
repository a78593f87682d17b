#pragma once

#include <filesystem>
#include <vector>

namespace orvelle::xdg {

// The XDG base directories this program uses, in one place. GLib reads
// $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME and $XDG_CONFIG_DIRS with
// the standard fallbacks under $HOME, once per process.

std::filesystem::path homeDirectory();
std::filesystem::path configHome();
std::filesystem::path dataHome();
std::filesystem::path cacheHome();
// The system's configuration folders, most important first (after configHome()).
std::vector<std::filesystem::path> systemConfigDirectories();

// The program's own folder under each base directory, named for the
// application identifier.
std::filesystem::path applicationConfigDirectory();
std::filesystem::path applicationDataDirectory();
std::filesystem::path applicationCacheDirectory();

// Where the desktop looks for programs started at login.
std::filesystem::path autostartDirectory(const std::filesystem::path& configFolder = configHome());

}  // namespace orvelle::xdg
