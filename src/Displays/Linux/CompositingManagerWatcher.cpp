/*
 * Reports which display server runs the display, whether its screen is composited, and whether
 * WEBKIT_DISABLE_COMPOSITING_MODE turns the engine's compositing off. Given a display, the
 * constructor connects to its default screen's composited-changed signal. Each emission rebuilds
 * the whole situation through situation() and hands it to the callback. Without a display, the
 * server is other and compositingManagerRunning is not set.
 */
#include "Displays/Linux/CompositingManagerWatcher.h"

#include <cstring>

#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace orvelle {

namespace {

// The engine reads it as "off" for anything but "0".
bool engineCompositingDisabled() {
  const char* value = g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  // An unset variable leaves compositing on.
  return value && std::strcmp(value, "0") != 0;
}

}  // namespace

CompositingManagerWatcher::CompositingManagerWatcher(GdkDisplay* display, std::function<void(const CompositingSituation&)> changed)
    : display_(display), changed_(std::move(changed)) {
  if (display_) {
    // `this` is the signal's data, which onCompositedChanged casts back.
    compositedChanged_ = connectSignal(gdk_display_get_default_screen(display_), "composited-changed", onCompositedChanged, this);
  }
}

CompositingSituation CompositingManagerWatcher::situation() const {
  CompositingSituation situation;
  situation.engineCompositingDisabled = engineCompositingDisabled();
  if (!display_) {
    situation.server = DisplayServer::other;
    return situation;
  }
  if (GDK_IS_X11_DISPLAY(display_)) {
    situation.server = DisplayServer::x11;
#ifdef GDK_WINDOWING_WAYLAND
  } else if (GDK_IS_WAYLAND_DISPLAY(display_)) {
    situation.server = DisplayServer::wayland;
#endif
  } else {
    situation.server = DisplayServer::other;
  }
  situation.compositingManagerRunning = gdk_screen_is_composited(gdk_display_get_default_screen(display_));
  return situation;
}

void CompositingManagerWatcher::onCompositedChanged(GdkScreen*, gpointer data) {
  auto* self = static_cast<CompositingManagerWatcher*>(data);
  // The situation is read afresh, so the environment variable is checked again on every change; an
  // empty callback is skipped.
  if (self->changed_) self->changed_(self->situation());
}

}  // namespace orvelle
