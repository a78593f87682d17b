/*
 * Encodes a web engine snapshot to PNG away from the main loop. encodeImage copies the pixels into
 * an image surface of their own and hands that copy, with the completion, to a GTask worker; the
 * completion then runs on the caller's main context once the worker has stored its result.
 * imageSurface turns any surface into image pixels, and both imageCopy and logicalSize build on
 * it.
 */
#include "Web/Linux/CairoWallpaperFrame.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace orvelle {

namespace {

struct EncodeJob {
  CairoSurfacePtr surface;
  std::optional<StillImage> result;
  std::function<void(std::optional<StillImage>)> completion;
};

std::optional<StillImage> encodePng(cairo_surface_t* image) {
  StillImage result;
  result.width = cairo_image_surface_get_width(image);
  result.height = cairo_image_surface_get_height(image);
  // Cairo streams the PNG in pieces; each piece is appended to the result's bytes, and an empty
  // stream counts as a failure.
  const auto status = cairo_surface_write_to_png_stream(
      image,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &result.png);
  if (status != CAIRO_STATUS_SUCCESS || result.png.empty()) return std::nullopt;
  return result;
}

// On a worker thread: the job's surface is its own.
void encodeInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<EncodeJob*>(data);
  job->result = encodePng(job->surface.get());
  g_task_return_boolean(task, TRUE);
}

// Back on the main loop that asked.
void encoded(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<EncodeJob*>(g_task_get_task_data(G_TASK(result)));
  // The completion is moved out before it runs; the job itself is deleted with the task data, not
  // here.
  auto completion = std::move(job->completion);
  completion(std::move(job->result));
}

}  // namespace

void CairoWallpaperFrame::encodeImage(std::function<void(std::optional<StillImage>)> completion) const {
  // The worker gets a copy of its own: the original may stay on screen as
  // the paused frame while the copy is encoded.
  CairoSurfacePtr copy(imageCopy());
  if (!copy) {
    completion(std::nullopt);
    return;
  }
  // The task owns the job from here on: the destroy notify below deletes it when the task is
  // finalized, after the callback has run.
  auto* job = new EncodeJob{std::move(copy), std::nullopt, std::move(completion)};
  GTask* task = g_task_new(nullptr, nullptr, encoded, nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<EncodeJob*>(data); });
  g_task_run_in_thread(task, encodeInThread);
  // A task running in a thread holds its own reference, so dropping ours here does not end it.
  g_object_unref(task);
}

void CairoWallpaperFrame::logicalSize(double& width, double& height) const {
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(surface_.get(), &scaleX, &scaleY);
  CairoSurfacePtr image(imageSurface());
  // A 2880 by 1800 pixel snapshot with a device scale of 2 gives 1440 by 900.
  width = image ? cairo_image_surface_get_width(image.get()) / scaleX : 0;
  height = image ? cairo_image_surface_get_height(image.get()) / scaleY : 0;
}

cairo_surface_t* CairoWallpaperFrame::imageSurface() const {
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (cairo_surface_get_type(surface_.get()) == CAIRO_SURFACE_TYPE_IMAGE) return cairo_surface_reference(surface_.get());
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_t* probe = cairo_create(surface_.get());
  // Other surfaces have no pixel size to ask for, so the clip extents of a fresh context give
  // their bounds; the pixels are then painted into a new ARGB32 surface, shifted by the origin of
  // those bounds.
  cairo_clip_extents(probe, &x1, &y1, &x2, &y2);
  cairo_destroy(probe);
  const int width = static_cast<int>(x2 - x1), height = static_cast<int>(y2 - y1);
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_surface(cr, surface_.get(), -x1, -y1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return image;
}

cairo_surface_t* CairoWallpaperFrame::imageCopy() const {
  CairoSurfacePtr image(imageSurface());
  if (!image) return nullptr;
  const int width = cairo_image_surface_get_width(image.get());
  const int height = cairo_image_surface_get_height(image.get());
  cairo_surface_t* copy = cairo_image_surface_create(cairo_image_surface_get_format(image.get()), width, height);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return nullptr;
  }
  cairo_surface_flush(image.get());
  cairo_surface_flush(copy);
  const int sourceStride = cairo_image_surface_get_stride(image.get());
  const int stride = cairo_image_surface_get_stride(copy);
  const unsigned char* from = cairo_image_surface_get_data(image.get());
  unsigned char* to = cairo_image_surface_get_data(copy);
  if (!from || !to) {
    cairo_surface_destroy(copy);
    return nullptr;
  }
  // Rows are copied one at a time because the two surfaces may have different strides; the shorter
  // stride limits each row.
  for (int row = 0; row < height; ++row) std::memcpy(to + row * stride, from + row * sourceStride, std::min(stride, sourceStride));
  // Marking the copy dirty tells cairo its pixels were written directly.
  cairo_surface_mark_dirty(copy);
  return copy;
}

}  // namespace orvelle
