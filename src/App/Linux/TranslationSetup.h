#pragma once

#include <string>
#include <vector>

namespace orvelle {

// The folders searched for compiled catalogues, in order: ORVELLE_LOCALE_DIR
// when set, the installed locale folder beside the executable
// (../share/locale), the build tree's (locale/ beside the executable), the
// configured install prefix's.
std::vector<std::string> readLocaleSearchFolders();

// Takes the person's locale from the environment and points the program's
// gettext domain at the first folder that has catalogues. Call first in main,
// before GTK reads the locale.
void setUpTranslations();

}  // namespace orvelle
