#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvelle {

// GNOME on Wayland offers no layer-shell protocol, so a wallpaper window there
// could not stay behind other windows. Such a session runs us through
// XWayland: call this first thing in main(), before GTK starts. It sets
// GDK_BACKEND=x11 when XDG_CURRENT_DESKTOP names GNOME, WAYLAND_DISPLAY is set,
// the compositor does not announce zwlr_layer_shell_v1, and GDK_BACKEND is not
// already set. Returns whether it chose X11.
bool chooseGdkBackendBeforeGtkInit();

// The decision itself, for a given environment and layer-shell probe.
struct GdkBackendEnvironment {
  std::string currentDesktop;  // XDG_CURRENT_DESKTOP
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string gdkBackend;      // GDK_BACKEND
};
bool shouldChooseX11Backend(const GdkBackendEnvironment& environment, const std::function<bool()>& compositorHasLayerShell);

// Asks the Wayland compositor (WAYLAND_DISPLAY) whether it announces
// zwlr_layer_shell_v1. False when there is no compositor to ask.
bool waylandCompositorHasLayerShell();

// The interface names of every global the Wayland compositor (WAYLAND_DISPLAY)
// announces; empty when there is no compositor to ask.
std::vector<std::string> waylandCompositorGlobals();

}  // namespace orvelle
