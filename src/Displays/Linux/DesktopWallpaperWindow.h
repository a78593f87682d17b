#pragma once

#include <gtk/gtk.h>

#include "Displays/DesktopWallpaperWindowing.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// The GTK window that carries one display's wallpaper.
//
// X11: a DESKTOP-type toplevel (never also keep-below: some desktops then lift
// it above their icons), sticky, out of the task bar and pager, undecorated,
// never focused on map, with an empty input shape so every click reaches
// whatever lies below. Interactive: the input shape is cleared, it accepts
// focus and is raised within the desktop layer, which puts it above a desktop
// icon window (itself a DESKTOP window) but below every normal window.
// _NET_WM_STATE_ABOVE is not used: it would cover the applications too.
//
// Wayland with the layer-shell protocol: a BACKGROUND layer surface anchored to
// all edges of its monitor, exclusive zone -1, no keyboard; interactive: the
// TOP layer with keyboard focus on demand. The input region follows the same
// empty/cleared rule as on X11.
class DesktopWallpaperWindow final : public DesktopWallpaperWindowing {
 public:
  // How the window keeps its place behind the desktop.
  enum class Placement { x11Desktop, layerShell, plainToplevel };

  DesktopWallpaperWindow(GdkDisplay* display, const ScreenFrame& frame);
  ~DesktopWallpaperWindow() override;

  DesktopWallpaperWindow(const DesktopWallpaperWindow&) = delete;
  DesktopWallpaperWindow& operator=(const DesktopWallpaperWindow&) = delete;

  // The placement this display supports.
  static Placement placementFor(GdkDisplay* display);

  void setContent(PlatformView* view) override;
  void setInteractive(bool interactive) override;
  [[nodiscard]] bool isInteractive() const override { return isInteractive_; }
  void setFrame(const ScreenFrame& frame) override;
  // The frame the window was last given; the platform never adjusts it.
  [[nodiscard]] ScreenFrame frame() const override { return frame_; }
  void orderFrontRegardless() override;
  void makeKey() override;
  void orderOut() override;
  void close() override;

  [[nodiscard]] GtkWindow* gtkWindow() const { return window_.get(); }
  [[nodiscard]] Placement placement() const { return placement_; }
  [[nodiscard]] bool isClosed() const { return closed_; }

  // Whether a toplevel is one of ours (for the interaction adapter).
  static bool isWallpaperWindow(GtkWindow* window);

 private:
  void applyInteractionSettings();
  void placeOnMonitor();

  bool isInteractive_ = false;
  bool closed_ = false;
  Placement placement_;
  ScreenFrame frame_;
  GdkDisplay* display_;
  GtkWidget* content_ = nullptr;
  GObjectPtr<GtkCssProvider> style_;
  GObjectPtr<GtkWindow> window_;
};

// Makes X11 or layer-shell wallpaper windows on `display`.
DesktopWallpaperWindowFactory desktopWallpaperWindowFactory(GdkDisplay* display);

}  // namespace orvelle
