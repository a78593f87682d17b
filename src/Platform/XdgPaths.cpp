/*
 * Wraps GLib's cached XDG lookups as filesystem paths and builds the application's own folders by
 * appending the application identifier to the per-user bases.
 */
#include "Platform/XdgPaths.h"

#include <glib.h>

#include "Foundation/ApplicationIdentifier.h"

namespace orvelle::xdg {

std::filesystem::path homeDirectory() { return g_get_home_dir(); }
std::filesystem::path configHome() { return g_get_user_config_dir(); }
std::filesystem::path dataHome() { return g_get_user_data_dir(); }
std::filesystem::path cacheHome() { return g_get_user_cache_dir(); }

std::vector<std::filesystem::path> systemConfigDirectories() {
  std::vector<std::filesystem::path> folders;
  // GLib returns a null-terminated array that it owns; the loop copies each entry and also stops
  // at a null array.
  for (const gchar* const* folder = g_get_system_config_dirs(); folder && *folder; ++folder) folders.emplace_back(*folder);
  return folders;
}

// These only build paths; nothing here creates the folders.
std::filesystem::path applicationConfigDirectory() { return configHome() / applicationIdentifier; }
std::filesystem::path applicationDataDirectory() { return dataHome() / applicationIdentifier; }
std::filesystem::path applicationCacheDirectory() { return cacheHome() / applicationIdentifier; }

std::filesystem::path autostartDirectory(const std::filesystem::path& configFolder) { return configFolder / "autostart"; }

}  // namespace orvelle::xdg
