#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// How the built-in viewer fits a video or picture to its display.
enum class MediaFit {
  // Covers the display, cropping what sticks out.
  fill,
  // Shows all of it, the bars beside it filled with a blurred copy of the frame.
  fit,
  // Covers the display exactly, out of proportion if need be.
  stretch,
  // At its own size in the middle.
  centre,
};

// "fill", "fit", "stretch", "centre": the stored names and the viewer's.
std::string_view mediaFitName(MediaFit fit);
std::optional<MediaFit> mediaFitNamed(std::string_view name);

}  // namespace orvelle
