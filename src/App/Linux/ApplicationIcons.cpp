/*
 * Finds a folder laid out as an icon theme that holds both the application's scalable icon and the
 * tray's symbolic icon, and adds it to GTK's default icon theme. Candidate folders are worked out
 * from the running executable's path, read through /proc/self/exe, with the configured install
 * folder last. findIconThemeFolder keeps the first candidate that has both files, and
 * useApplicationIcons registers it.
 */
#include "App/Linux/ApplicationIcons.h"

#include <gtk/gtk.h>

#include "Foundation/ApplicationIdentifier.h"
#include "Foundation/Log.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// If /proc/self/exe cannot be read, only the configured folder is listed. Only the installed path
// is canonicalized, so "/usr/bin/../share/icons" becomes "/usr/share/icons". The build tree path
// is kept as built.
std::vector<std::string> iconThemeFolderCandidates() {
  std::vector<std::string> folders;
  GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
  if (executable) {
    GCharPtr directory(g_path_get_dirname(executable.get()));
    GCharPtr installed(g_build_filename(directory.get(), "..", "share", "icons", nullptr));
    GCharPtr buildTree(g_build_filename(directory.get(), "icons", nullptr));
    GCharPtr canonical(g_canonicalize_filename(installed.get(), nullptr));
    folders.emplace_back(canonical.get());
    folders.emplace_back(buildTree.get());
  }
  folders.emplace_back(ORVELLE_INSTALLED_ICONS_DIR);
  return folders;
}

std::optional<std::string> findIconThemeFolder(const std::vector<std::string>& candidates) {
  const std::string applicationIcon = std::string("hicolor/scalable/apps/") + applicationIdentifier + ".svg";
  const std::string symbolicIcon = std::string("hicolor/symbolic/apps/") + trayIconName + ".svg";
  for (const auto& folder : candidates) {
    GCharPtr application(g_build_filename(folder.c_str(), applicationIcon.c_str(), nullptr));
    GCharPtr symbolic(g_build_filename(folder.c_str(), symbolicIcon.c_str(), nullptr));
    // Both files must exist as regular files. A folder holding only one of them is skipped, so the
    // two icons always come from the same folder.
    if (g_file_test(application.get(), G_FILE_TEST_IS_REGULAR) && g_file_test(symbolic.get(), G_FILE_TEST_IS_REGULAR)) return folder;
  }
  return std::nullopt;
}

std::optional<std::string> useApplicationIcons() {
  auto folder = findIconThemeFolder();
  if (folder) {
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), folder->c_str());
  } else {
    Logger(LogCategory::lifecycle).error("application icons not found beside the program; the tray shows a stock icon");
  }
  // The default icon name is set even when no folder was found, so an icon theme that already
  // holds that name can still supply it.
  gtk_window_set_default_icon_name(applicationIdentifier);
  return folder;
}

}  // namespace orvelle
