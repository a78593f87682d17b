/*
 * Looks a symbol name up in a fixed table of five pairs and gives the matching freedesktop icon
 * name.
 */
#include "Settings/SymbolIconNames.h"

#include <array>
#include <utility>

namespace orvelle {

std::string_view freedesktopIconName(std::string_view symbol) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> icons{{
      {"gearshape", "emblem-system-symbolic"},
      {"photo.on.rectangle", "preferences-desktop-wallpaper-symbolic"},
      {"info.circle", "help-about-symbolic"},
      {"exclamationmark.triangle", "dialog-warning-symbolic"},
      {"circle.fill", "media-record-symbolic"},
  }};
  // A straight search through the five pairs; the string_views returned refer to static literals,
  // so they stay valid.
  for (const auto& [name, icon] : icons) {
    if (name == symbol) return icon;
  }
  // Any name not in the table gets this standard freedesktop icon name.
  return "image-missing";
}

}  // namespace orvelle
