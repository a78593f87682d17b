#include "Settings/Linux/SettingsWindow.h"

#include <handy.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "Settings/Linux/AboutPreferencesView.h"
#include "Settings/Linux/GeneralPreferencesView.h"
#include "Settings/Linux/WallpaperPreferencesView.h"

namespace orvelle {

namespace {

// The desktop's title-bar button layout ("icon:minimize,maximize,close")
// without its maximize button.
std::string layoutWithoutMaximize(const std::string& layout) {
  std::string result;
  std::string name;
  bool firstOnSide = true;
  auto endName = [&] {
    if (!name.empty() && name != "maximize") {
      if (!firstOnSide) result += ',';
      result += name;
      firstOnSide = false;
    }
    name.clear();
  };
  for (char character : layout) {
    if (character == ',') {
      endName();
    } else if (character == ':') {
      endName();
      result += ':';
      firstOnSide = true;
    } else {
      name += character;
    }
  }
  endName();
  return result;
}

constexpr int designWidth = 580;
constexpr int designHeight = 600;

// The work area (the screen less panels and docks) of the monitor the window
// opens on: the primary one, else the first; none without a monitor.
std::optional<GdkRectangle> workArea() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return area;
}

std::pair<int, int> fittedSize(int width, int height, const std::optional<GdkRectangle>& area) {
  if (!area) return {width, height};
  return {std::min(width, area->width), std::min(height, area->height)};
}

}  // namespace

SettingsWindow::SettingsWindow(GtkApplication* application, PreferencesProviding& preferencesProvider,
                               WallpaperSessionCoordinator& wallpaperSessionCoordinator, ScreenProviding& screens,
                               SoftwareUpdateService* softwareUpdateService, WallpaperEnergyMonitor& energyMonitor,
                               LaunchAtLoginConfigurator& launchAtLoginConfigurator, WallpaperLoadStateProviding& loadStates,
                               bool canSetDesktopPictures)
    : application_(application),
      preferencesProvider_(preferencesProvider),
      wallpaperSessionCoordinator_(wallpaperSessionCoordinator),
      screens_(screens),
      softwareUpdateService_(softwareUpdateService),
      energyMonitor_(energyMonitor),
      launchAtLoginConfigurator_(launchAtLoginConfigurator),
      loadStates_(loadStates),
      canSetDesktopPictures_(canSetDesktopPictures) {}

SettingsWindow::~SettingsWindow() {
  if (window_) {
    GtkWidget* window = window_;
    closed();
    gtk_widget_destroy(window);
  }
}

void SettingsWindow::build() {
  hdy_init();
  // Light unless the desktop prefers dark (the portal's color-scheme, as the
  // wallpaper pages hear it), following the desktop's changes.
  hdy_style_manager_set_color_scheme(hdy_style_manager_get_default(), HDY_COLOR_SCHEME_PREFER_LIGHT);
  window_ = gtk_application_window_new(application_);
  // A window that cannot be resized takes its content's natural size, which
  // grows with a long pane; fixing both bounds keeps it at its design size and
  // lets the pane scroll instead. On a small or scaled screen it shrinks to the
  // work area, so its whole pane stays reachable.
  const auto [width, height] = fittedSize(designWidth, designHeight, workArea());
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  GdkGeometry fixedSize{};
  fixedSize.min_width = fixedSize.max_width = width;
  fixedSize.min_height = fixedSize.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &fixedSize,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));

  generalPane_ = std::make_unique<GeneralPreferencesView>(preferencesProvider_, wallpaperSessionCoordinator_, energyMonitor_,
                                                          launchAtLoginConfigurator_, canSetDesktopPictures_);
  wallpaperPane_ = std::make_unique<WallpaperPreferencesView>(preferencesProvider_, wallpaperSessionCoordinator_, screens_, loadStates_);
  aboutPane_ = std::make_unique<AboutPreferencesView>(softwareUpdateService_);

  GtkWidget* stack = gtk_stack_new();
  gtk_stack_set_transition_type(GTK_STACK(stack), GTK_STACK_TRANSITION_TYPE_NONE);
  const std::pair<SettingsPane, GtkWidget*> panes[] = {{SettingsPane::general, generalPane_->widget()},
                                                       {SettingsPane::wallpaper, wallpaperPane_->widget()},
                                                       {SettingsPane::about, aboutPane_->widget()}};
  for (const auto& [pane, widget] : panes) {
    gtk_stack_add_titled(GTK_STACK(stack), widget, std::string(rawValue(pane)).c_str(), std::string(tabTitle(pane)).c_str());
    gtk_container_child_set(GTK_CONTAINER(stack), widget, "icon-name", std::string(tabIconName(pane)).c_str(), nullptr);
  }
  gtk_widget_show(stack);

  GtkWidget* switcher = hdy_view_switcher_new();
  hdy_view_switcher_set_policy(HDY_VIEW_SWITCHER(switcher), HDY_VIEW_SWITCHER_POLICY_WIDE);
  hdy_view_switcher_set_stack(HDY_VIEW_SWITCHER(switcher), GTK_STACK(stack));
  gtk_widget_show(switcher);

  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  // A window of fixed size cannot be maximised, so it offers no button for it.
  gchar* desktopLayout = nullptr;
  g_object_get(gtk_widget_get_settings(header), "gtk-decoration-layout", &desktopLayout, nullptr);
  const GCharPtr layout(desktopLayout);
  if (layout) gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header), layoutWithoutMaximize(layout.get()).c_str());
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(header), switcher);
  gtk_widget_show(header);
  gtk_window_set_titlebar(GTK_WINDOW(window_), header);
  gtk_container_add(GTK_CONTAINER(window_), stack);

  stack_ = stack;
  g_signal_connect(stack, "notify::visible-child-name", G_CALLBACK(onPaneSelected), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  // Escape and Ctrl+W close it, as they close a GNOME application's preferences.
  g_signal_connect_after(window_, "key-press-event", G_CALLBACK(onKeyPressed), this);
  gtk_stack_set_visible_child_name(GTK_STACK(stack), std::string(rawValue(SettingsPane::wallpaper)).c_str());
  gtk_window_set_title(GTK_WINDOW(window_), settingsWindowTitle(SettingsPane::wallpaper).c_str());
}

void SettingsWindow::show(guint32 eventTime, std::optional<SettingsPane> pane) {
  if (!window_) build();
  // The title follows through the stack's notification.
  if (pane) gtk_stack_set_visible_child_name(GTK_STACK(stack_), std::string(rawValue(*pane)).c_str());
  gtk_window_present_with_time(GTK_WINDOW(window_), eventTime);
}

void SettingsWindow::closed() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(stack_, this);
  window_ = nullptr;
  stack_ = nullptr;
  // The panes end before their widgets do, so no handler outlives its pane.
  generalPane_.reset();
  wallpaperPane_.reset();
  aboutPane_.reset();
}

void SettingsWindow::onPaneSelected(GObject* stack, GParamSpec*, gpointer self) {
  auto* settings = static_cast<SettingsWindow*>(self);
  const char* name = gtk_stack_get_visible_child_name(GTK_STACK(stack));
  auto pane = settingsPaneFromRawValue(name ? name : "");
  if (pane && settings->window_) gtk_window_set_title(GTK_WINDOW(settings->window_), settingsWindowTitle(*pane).c_str());
}

void SettingsWindow::onDestroy(GtkWidget*, gpointer self) { static_cast<SettingsWindow*>(self)->closed(); }

gboolean SettingsWindow::onKeyPressed(GtkWidget* window, GdkEventKey* event, gpointer) {
  // Reached only when no control used the key: Escape closing a list or a
  // text's completion stays theirs.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool escape = event->keyval == GDK_KEY_Escape && modifiers == 0;
  const bool controlW = (event->keyval == GDK_KEY_w || event->keyval == GDK_KEY_W) && modifiers == GDK_CONTROL_MASK;
  if (!escape && !controlW) return FALSE;
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

}  // namespace orvelle
