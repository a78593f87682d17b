#include "App/Linux/BundleResources.h"

#include <glib.h>

#include "Foundation/ApplicationIdentifier.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

std::vector<std::string> readResourceSearchFolders() {
  std::vector<std::string> folders;
  // ORVELLE_RESOURCES_DIR lets a packager or a test point elsewhere.
  if (const char* overridden = g_getenv("ORVELLE_RESOURCES_DIR")) folders.emplace_back(overridden);
  // If /proc/self/exe cannot be read, the list holds only the override (when set) and the
  // configured folder.
  GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
  if (executable) {
    GCharPtr directory(g_path_get_dirname(executable.get()));
    GCharPtr installed(g_build_filename(directory.get(), "..", "share", applicationIdentifier, nullptr));
    GCharPtr buildTree(g_build_filename(directory.get(), "resources", nullptr));
    folders.emplace_back(installed.get());
    folders.emplace_back(buildTree.get());
  }
  folders.emplace_back(ORVELLE_INSTALLED_DATA_DIR);
  return folders;
}

// For example, name "page" and extension "html" look for "page.html" in each folder in turn. The
// first match is canonicalized and converted to a URI.
std::optional<std::string> resourceAddress(const std::string& name, const std::string& extension, const std::vector<std::string>& folders) {
  const std::string fileName = name + "." + extension;
  for (const auto& folder : folders) {
    GCharPtr path(g_build_filename(folder.c_str(), fileName.c_str(), nullptr));
    if (!g_file_test(path.get(), G_FILE_TEST_IS_REGULAR)) continue;
    GCharPtr canonical(g_canonicalize_filename(path.get(), nullptr));
    GCharPtr uri(g_filename_to_uri(canonical.get(), nullptr, nullptr));
    // If converting to a URI fails, the search goes on to the next folder instead of giving up.
    if (uri) return std::string(uri.get());
  }
  return std::nullopt;
}

}  // namespace orvelle
