#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Web/WallpaperContentRendering.h"
#include "Web/WallpaperEnvironment.h"

namespace orvelle {

// Makes one display's renderer from its first environment record and the
// address of the built-in page it falls back to (none when that is missing).
using WallpaperRendererFactory = std::function<std::unique_ptr<WallpaperContentRendering>(
    const WallpaperEnvironment& environment, const std::optional<std::string>& fallbackAddress)>;

}  // namespace orvelle
