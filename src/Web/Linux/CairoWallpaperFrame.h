#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/StillImage.h"
#include "Web/WallpaperWebView.h"

namespace orvelle {

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// A snapshot as the web engine hands it over; encoded to PNG only on request,
// on a worker thread, so a full screen does not stall the main loop.
class CairoWallpaperFrame final : public WallpaperFrame {
 public:
  // Takes over the reference to `surface`.
  explicit CairoWallpaperFrame(cairo_surface_t* surface) : surface_(surface) {}

  void encodeImage(std::function<void(std::optional<StillImage>)> completion) const override;

  // Size in the view's units (the snapshot may carry a device scale); 0 by 0
  // when the surface holds no pixels.
  void logicalSize(double& width, double& height) const;

  [[nodiscard]] cairo_surface_t* surface() const { return surface_.get(); }

 private:
  // A new reference to an image surface holding the pixels, or none.
  [[nodiscard]] cairo_surface_t* imageSurface() const;
  // A new image surface with a copy of the pixels, or none.
  [[nodiscard]] cairo_surface_t* imageCopy() const;

  CairoSurfacePtr surface_;
};

}  // namespace orvelle
