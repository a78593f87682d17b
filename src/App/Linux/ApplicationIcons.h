#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// The application icon (tech.brackwell.Orvelle) and the tray's symbolic icon,
// which panels recolour to suit themselves. Installed under
// share/icons/hicolor; the build tree keeps the same layout in icons/.
inline constexpr const char* trayIconName = "tech.brackwell.Orvelle-symbolic";

// Where an icon theme folder may be beside the running program, in order:
// the prefix it is installed in (../share/icons), the build tree (icons/),
// the configured install prefix.
std::vector<std::string> iconThemeFolderCandidates();

// The first of `candidates` that holds both icons, or none.
std::optional<std::string> findIconThemeFolder(const std::vector<std::string>& candidates = iconThemeFolderCandidates());

// Makes the icons found beside the program known to GTK's icon theme, names
// the application icon as every window's, and returns their folder.
std::optional<std::string> useApplicationIcons();

}  // namespace orvelle
