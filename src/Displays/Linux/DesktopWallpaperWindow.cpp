#include "Displays/Linux/DesktopWallpaperWindow.h"

#include <gtk-layer-shell/gtk-layer-shell.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cmath>

#include "Displays/Linux/GdkBackendChoice.h"
#include "Foundation/Log.h"
#include "Platform/EventTime.h"

namespace orvelle {

namespace {

constexpr const char* wallpaperWindowKey = "orvelle-wallpaper-window";

int toPixels(double points) { return std::isfinite(points) ? static_cast<int>(std::lround(points)) : 0; }

GdkMonitor* monitorFor(GdkDisplay* display, const ScreenFrame& frame) {
  return gdk_display_get_monitor_at_point(display, toPixels(frame.x + frame.width / 2),
                                          toPixels(frame.y + frame.height / 2));
}

// Destroys the window on a later pass: never inside the monitor signal that
// made us remove it.
gboolean destroyLater(gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(data));
  return G_SOURCE_REMOVE;
}

// An input shape with nothing in it: the pointer goes through.
void setClickThrough(GtkWidget* widget, bool clickThrough) {
  if (clickThrough) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(widget, nullptr);
  }
}

void clearToBlack(GtkWidget* widget, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  const GdkRGBA black{0, 0, 0, 1};
  bool noBackground = false;
#ifdef GDK_WINDOWING_X11
  // An X server fills a window with its background the moment another window
  // stops covering it, before the wallpaper draws again: without one, what
  // was on screen stays until the wallpaper's own frame replaces it.
  noBackground = GDK_IS_X11_WINDOW(window);
#endif
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (noBackground) {
    gdk_window_set_background_pattern(window, nullptr);
  } else {
    gdk_window_set_background_rgba(window, &black);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
}

bool environmentHas(const char* name) {
  const char* value = g_getenv(name);
  return value && *value;
}

GtkLayerShellLayer shellLayer(ShellLayer layer) {
  return layer == ShellLayer::bottom ? GTK_LAYER_SHELL_LAYER_BOTTOM : GTK_LAYER_SHELL_LAYER_BACKGROUND;
}

GtkLayerShellKeyboardMode keyboardMode(LayerKeyboard keyboard) {
  switch (keyboard) {
    case LayerKeyboard::onDemand:
      return GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND;
    case LayerKeyboard::exclusive:
      return GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE;
    case LayerKeyboard::none:
      break;
  }
  return GTK_LAYER_SHELL_KEYBOARD_MODE_NONE;
}

}  // namespace

LayerPlacement DesktopWallpaperWindow::layerPlacementForThisSession() {
  // The compositor does not change under a running program: asked once.
  static const LayerPlacement placement = [] {
    const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
    const WaylandFacts facts{desktop ? desktop : "", environmentHas("KDE_SESSION_VERSION"), environmentHas("SWAYSOCK"),
                             waylandCompositorGlobals()};
    const auto compositor = identifyWaylandCompositor(facts);
    const auto chosen = chooseLayerPlacement(compositor, gtk_layer_get_protocol_version());
    Logger(LogCategory::desktopwindows).info("Wayland desktop found: " + describeLayerPlacement(compositor, chosen));
    return chosen;
  }();
  return placement;
}

DesktopWallpaperWindow::Placement DesktopWallpaperWindow::placementFor(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) return Placement::x11Desktop;
#endif
  if (gtk_layer_is_supported()) return Placement::layerShell;
  return Placement::plainToplevel;
}

DesktopWallpaperWindow::DesktopWallpaperWindow(GdkDisplay* display, const ScreenFrame& frame,
                                               std::shared_ptr<X11DesktopStacking> stacking)
    : placement_(placementFor(display)), frame_(frame), display_(display) {
  if (placement_ == Placement::x11Desktop) stacking_ = std::move(stacking);
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK keeps its own reference to a toplevel until it is destroyed; this one is ours.
  window_ = GObjectPtr<GtkWindow>::retain(GTK_WINDOW(widget));
  GtkWindow* window = window_.get();
  g_object_set_data(G_OBJECT(window), wallpaperWindowKey, GINT_TO_POINTER(1));
  gtk_window_set_screen(window, gdk_display_get_default_screen(display));
  gtk_window_set_title(window, "Orvelle wallpaper");

  // On every workspace, out of the task bar, the pager and window cycling.
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_resizable(window, TRUE);

  // Black where the page does not paint. GDK clears the window to its
  // background at every frame anyway; made black, that clear is the only
  // full-screen fill besides the page's own (each costs this process a pass
  // over a new buffer per frame on Wayland).
  gtk_widget_set_app_paintable(widget, TRUE);
  g_signal_connect_after(widget, "realize", G_CALLBACK(clearToBlack), nullptr);
  style_ = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(style_.get(), "window { background-color: #000000; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(style_.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  switch (placement_) {
    case Placement::x11Desktop:
      gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DESKTOP);
      break;
    case Placement::layerShell:
      layers_ = layerPlacementForThisSession();
      gtk_layer_init_for_window(window);
      gtk_layer_set_namespace(window, "orvelle-wallpaper");
      for (auto edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP,
                        GTK_LAYER_SHELL_EDGE_BOTTOM}) {
        gtk_layer_set_anchor(window, edge, TRUE);
      }
      gtk_layer_set_exclusive_zone(window, -1);
      break;
    case Placement::plainToplevel:
      Logger(LogCategory::desktopwindows)
          .error("this display offers no desktop layer; the wallpaper window is an ordinary window");
      gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DESKTOP);
      break;
  }

  // Managed or not, decided before the window is first mapped.
  if (stacking_) stacking_->add(*this);
  applyInteractionSettings();
  setFrame(frame);
}

DesktopWallpaperWindow::~DesktopWallpaperWindow() { close(); }

bool DesktopWallpaperWindow::isWallpaperWindow(GtkWindow* window) {
  return window && g_object_get_data(G_OBJECT(window), wallpaperWindowKey) != nullptr;
}

void DesktopWallpaperWindow::takeKeyboard(GtkWindow* window, guint32 time) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) {
    X11DesktopStacking::takeKeyboard(window, time);
    return;
  }
#endif
  gtk_window_present_with_time(window, time);
}

void DesktopWallpaperWindow::setContent(PlatformView* view) {
  if (closed_) return;
  auto* widget = reinterpret_cast<GtkWidget*>(view);
  if (widget == content_) return;
  if (content_) {
    // The renderer keeps its own reference; the view outlives its place here.
    if (gtk_widget_get_parent(content_) == GTK_WIDGET(window_.get())) {
      gtk_container_remove(GTK_CONTAINER(window_.get()), content_);
    }
    content_ = nullptr;
  }
  if (widget && GTK_IS_WIDGET(widget)) {
    if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
    gtk_container_add(GTK_CONTAINER(window_.get()), widget);
    gtk_widget_show(widget);
    content_ = widget;
  }
}

void DesktopWallpaperWindow::setInteractive(bool interactive) {
  const bool wasInteractive = isInteractive_;
  isInteractive_ = interactive;
  applyInteractionSettings(wasInteractive);
}

namespace {

// Refusing focus from now on does not give up focus already held: once the
// window stops being interactive, keys must stop reaching the page.
void releaseKeyboardFocus(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  X11DesktopStacking::releaseKeyboard(window);
#else
  (void)window;
#endif
}

}  // namespace

void DesktopWallpaperWindow::applyInteractionSettings(bool wasInteractive) {
  if (closed_) return;
  GtkWindow* window = window_.get();
  GtkWidget* widget = GTK_WIDGET(window);
  setClickThrough(widget, !isInteractive_);
  gtk_window_set_accept_focus(window, isInteractive_);

  switch (placement_) {
    case Placement::layerShell:
      // Interactive, still below the application windows.
      gtk_layer_set_layer(window, shellLayer(isInteractive_ ? layers_.interactive : layers_.resting));
      gtk_layer_set_keyboard_mode(window, keyboardMode(isInteractive_ ? layers_.interactiveKeyboard : LayerKeyboard::none));
      // GDK hands a new input region to the compositor with the next frame,
      // and a still page draws none: ask for one, or clicks keep passing
      // through where the layer stays the same.
      if (isInteractive_ != wasInteractive) gtk_widget_queue_draw(widget);
      // A compositor may leave the keyboard with a surface that no longer
      // wants it; a surface mapped anew starts without it.
      if (!isInteractive_ && wasInteractive && gtk_widget_get_mapped(widget)) {
        gtk_widget_hide(widget);
        gtk_widget_show(widget);
      }
      break;
    case Placement::x11Desktop:
    case Placement::plainToplevel:
      if (GdkWindow* gdkWindow = gtk_widget_get_window(widget); gdkWindow && gtk_widget_get_mapped(widget)) {
        if (stacking_) {
          stacking_->windowChanged(*this);
          if (!isInteractive_) releaseKeyboardFocus(window);
        } else if (isInteractive_) {
          gdk_window_raise(gdkWindow);
        } else {
          gdk_window_lower(gdkWindow);
          releaseKeyboardFocus(window);
        }
      }
      break;
  }
}

void DesktopWallpaperWindow::setFrame(const ScreenFrame& frame) {
  frame_ = frame;
  if (closed_) return;
  GtkWindow* window = window_.get();
  const int width = std::max(1, toPixels(frame.width));
  const int height = std::max(1, toPixels(frame.height));
  if (placement_ == Placement::layerShell) {
    // The anchors size the surface to its monitor.
    placeOnMonitor();
    return;
  }
  gtk_window_set_default_size(window, width, height);
  gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
  gtk_window_move(window, toPixels(frame.x), toPixels(frame.y));
  gtk_window_resize(window, width, height);
}

void DesktopWallpaperWindow::placeOnMonitor() {
  if (GdkMonitor* monitor = monitorFor(display_, frame_)) gtk_layer_set_monitor(window_.get(), monitor);
}

void DesktopWallpaperWindow::orderFrontRegardless() {
  if (closed_) return;
  GtkWidget* widget = GTK_WIDGET(window_.get());
  gtk_widget_show(widget);
  // Shown at the front of its own layer: below the icons unless interactive.
  applyInteractionSettings();
}

void DesktopWallpaperWindow::makeKey() {
  if (closed_ || !isInteractive_) return;
  GtkWindow* window = window_.get();
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;
  takeKeyboard(window, presentationTime(window));
}

void DesktopWallpaperWindow::orderOut() {
  if (closed_) return;
  gtk_widget_hide(GTK_WIDGET(window_.get()));
}

void DesktopWallpaperWindow::close() {
  if (closed_) return;
  setContent(nullptr);
  gtk_widget_hide(GTK_WIDGET(window_.get()));
  closed_ = true;
  if (stacking_) stacking_->remove(*this);
  // The idle callback holds its own reference until it has destroyed the window.
  g_idle_add_full(G_PRIORITY_DEFAULT, destroyLater, g_object_ref(window_.get()), g_object_unref);
}

DesktopWallpaperWindowFactory desktopWallpaperWindowFactory(GdkDisplay* display, Scheduler& scheduler) {
  std::shared_ptr<X11DesktopStacking> stacking;
#ifdef GDK_WINDOWING_X11
  if (DesktopWallpaperWindow::placementFor(display) == DesktopWallpaperWindow::Placement::x11Desktop) {
    stacking = std::make_shared<X11DesktopStacking>(display, scheduler);
  }
#else
  (void)scheduler;
#endif
  return [display, stacking](const ScreenDescription& screen) -> std::unique_ptr<DesktopWallpaperWindowing> {
    return std::make_unique<DesktopWallpaperWindow>(display, screen.frame, stacking);
  };
}

}  // namespace orvelle
