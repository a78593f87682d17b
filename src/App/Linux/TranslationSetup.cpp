/*
 * Chooses the folder gettext reads this program's catalogues from. The candidates come in priority
 * order, each is checked for this domain's .mo under some language, and the domain is bound to the
 * first folder that has one. If none has one, the configured install folder is used.
 */
#include "App/Linux/TranslationSetup.h"

#include <glib.h>
#include <libintl.h>

#include <clocale>
#include <memory>

#include "Foundation/Log.h"
#include "Foundation/Translation.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

namespace {

// Whether `folder` holds this program's catalogue for some language.
bool holdsCatalogues(const std::string& folder) {
  // A folder that cannot be opened gives a null handle and counts as holding no catalogues; the
  // handle is closed on every return.
  const std::unique_ptr<GDir, decltype(&g_dir_close)> directory(g_dir_open(folder.c_str(), 0, nullptr), g_dir_close);
  if (!directory) return false;
  const std::string catalogue = std::string(translationDomain) + ".mo";
  bool found = false;
  // Every entry is tried as a language, for example folder/de/LC_MESSAGES/<domain>.mo; entries
  // that are not languages just fail the file test.
  while (const char* language = g_dir_read_name(directory.get())) {
    GCharPtr path(g_build_filename(folder.c_str(), language, "LC_MESSAGES", catalogue.c_str(), nullptr));
    if ((found = g_file_test(path.get(), G_FILE_TEST_IS_REGULAR))) break;
  }
  return found;
}

}  // namespace

std::vector<std::string> readLocaleSearchFolders() {
  std::vector<std::string> folders;
  if (const char* overridden = g_getenv("ORVELLE_LOCALE_DIR")) folders.emplace_back(overridden);
  GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
  // If the link cannot be read, the two folders relative to the executable are left out.
  if (executable) {
    GCharPtr directory(g_path_get_dirname(executable.get()));
    GCharPtr installed(g_build_filename(directory.get(), "..", "share", "locale", nullptr));
    GCharPtr buildTree(g_build_filename(directory.get(), "locale", nullptr));
    folders.emplace_back(installed.get());
    folders.emplace_back(buildTree.get());
  }
  folders.emplace_back(ORVELLE_INSTALLED_LOCALE_DIR);
  return folders;
}

void setUpTranslations() {
  if (!std::setlocale(LC_ALL, "")) {
    Logger(LogCategory::lifecycle).error("the environment names a locale this system lacks; the program runs in the C locale");
  }
  // Starting from the install folder means bindtextdomain always gets a folder, even when no
  // candidate holds catalogues.
  std::string chosen = ORVELLE_INSTALLED_LOCALE_DIR;
  for (const auto& folder : readLocaleSearchFolders()) {
    if (holdsCatalogues(folder)) {
      chosen = folder;
      break;
    }
  }
  bindtextdomain(translationDomain, chosen.c_str());
  // Translations are returned in UTF-8 whatever the locale's own character set is, as GTK expects.
  bind_textdomain_codeset(translationDomain, "UTF-8");
  textdomain(translationDomain);
}

}  // namespace orvelle
