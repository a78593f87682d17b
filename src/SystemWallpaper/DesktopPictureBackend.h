#pragma once

#include <functional>
#include <string_view>

namespace orvelle {

// The ways this program knows to set a desktop's picture.
enum class DesktopPictureBackend {
  none,
  gnome,     // GSettings org.gnome.desktop.background (GNOME, Ubuntu, Budgie, Unity, Pantheon)
  cinnamon,  // GSettings org.cinnamon.desktop.background
  mate,      // GSettings org.mate.background
  plasma,    // org.kde.PlasmaShell scripting
  xfce,      // xfconf, channel xfce4-desktop
  sway,      // sway's IPC
  lxde,      // pcmanfm
  lxqt,      // pcmanfm-qt
};

std::string_view desktopPictureBackendName(DesktopPictureBackend backend);

// The backend for XDG_CURRENT_DESKTOP (a colon-separated list, the first
// known entry wins, case ignored), provided `answers` says its service is there.
DesktopPictureBackend chooseDesktopPictureBackend(std::string_view currentDesktop,
                                                  const std::function<bool(DesktopPictureBackend)>& answers);

}  // namespace orvelle
