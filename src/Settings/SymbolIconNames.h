#pragma once

#include <string_view>

namespace orvelle {

// The freedesktop icon (a symbolic one, so it follows the theme's text colour)
// standing for one of the settings window's symbol names ("gearshape",
// "photo.on.rectangle", "info.circle", "exclamationmark.triangle",
// "circle.fill"). Any other name gives "image-missing".
std::string_view freedesktopIconName(std::string_view symbol);

}  // namespace orvelle
