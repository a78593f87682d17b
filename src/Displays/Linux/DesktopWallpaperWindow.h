#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "Displays/DesktopPlacement.h"
#include "Displays/DesktopWallpaperWindowing.h"
#include "Displays/Linux/X11DesktopStacking.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// The GTK window that carries one display's wallpaper.
//
// X11: a DESKTOP-type toplevel (never also keep-below: some desktops then lift
// it above their icons), sticky, out of the task bar and pager, undecorated,
// never focused on map, with an empty input shape so every click reaches
// whatever lies below. Where it sits among the desktop's own windows (and
// whether a window manager handles it at all) is the X11DesktopStacking's
// choice for the running desktop. Interactive: the input shape is cleared and
// it accepts focus, still below every application window.
// _NET_WM_STATE_ABOVE is not used: it would cover the applications too.
//
// Wayland with the layer-shell protocol: a layer surface anchored to all edges
// of its monitor, exclusive zone -1, no keyboard, on the layer
// chooseLayerPlacement() gives the running compositor (the BOTTOM layer on
// KWin and wlroots compositors, whose desktops put their own backdrop on the
// BACKGROUND layer; either is below the application windows). Interactive:
// the BOTTOM layer with the keyboard on demand (exclusive where the protocol
// has no on-demand mode; below the windows that still means click-to-focus).
// The input region follows the same empty/cleared rule as on X11.
class DesktopWallpaperWindow final : public DesktopWallpaperWindowing {
 public:
  // How the window keeps its place behind the desktop.
  enum class Placement { x11Desktop, layerShell, plainToplevel };

  // On X11, `stacking` keeps the window in its place among the desktop's
  // windows; without one it is only lowered and raised within its layer.
  DesktopWallpaperWindow(GdkDisplay* display, const ScreenFrame& frame,
                         std::shared_ptr<X11DesktopStacking> stacking = nullptr);
  ~DesktopWallpaperWindow() override;

  DesktopWallpaperWindow(const DesktopWallpaperWindow&) = delete;
  DesktopWallpaperWindow& operator=(const DesktopWallpaperWindow&) = delete;

  // The placement this display supports.
  static Placement placementFor(GdkDisplay* display);
  // The layers for the running Wayland compositor (said once in the log).
  static LayerPlacement layerPlacementForThisSession();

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
  // Gives one of ours the keyboard without lifting it over the applications.
  static void takeKeyboard(GtkWindow* window, guint32 time);

 private:
  void applyInteractionSettings(bool wasInteractive = false);
  void placeOnMonitor();

  bool isInteractive_ = false;
  bool closed_ = false;
  Placement placement_;
  LayerPlacement layers_;
  ScreenFrame frame_;
  GdkDisplay* display_;
  GtkWidget* content_ = nullptr;
  std::shared_ptr<X11DesktopStacking> stacking_;
  GObjectPtr<GtkCssProvider> style_;
  GObjectPtr<GtkWindow> window_;
};

// Makes X11 or layer-shell wallpaper windows on `display`; on X11 they share
// one stacking, which uses `scheduler` for its checks.
DesktopWallpaperWindowFactory desktopWallpaperWindowFactory(GdkDisplay* display, Scheduler& scheduler);

}  // namespace orvelle
