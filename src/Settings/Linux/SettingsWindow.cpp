#include "Settings/Linux/SettingsWindow.h"

#include <handy.h>

#include <string>

#include "Settings/Linux/AboutPreferencesView.h"
#include "Settings/Linux/GeneralPreferencesView.h"
#include "Settings/Linux/WallpaperPreferencesView.h"

namespace orvelle {

namespace {

constexpr const char* showSettingsAction = "show-settings";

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

}  // namespace

SettingsWindow::SettingsWindow(GtkApplication* application, PreferencesProviding& preferencesProvider,
                               WallpaperSessionCoordinator& wallpaperSessionCoordinator, ScreenProviding& screens,
                               SoftwareUpdateService* softwareUpdateService, WallpaperEnergyMonitor& energyMonitor,
                               LaunchAtLoginConfigurator& launchAtLoginConfigurator)
    : application_(application),
      preferencesProvider_(preferencesProvider),
      wallpaperSessionCoordinator_(wallpaperSessionCoordinator),
      screens_(screens),
      softwareUpdateService_(softwareUpdateService),
      energyMonitor_(energyMonitor),
      launchAtLoginConfigurator_(launchAtLoginConfigurator),
      showAction_(GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(showSettingsAction, nullptr))) {
  // Ctrl+, brings the window forward from any of the application's windows.
  g_signal_connect(showAction_.get(), "activate", G_CALLBACK(onShowSettings), this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(showAction_.get()));
  const char* const accelerators[] = {"<Control>comma", nullptr};
  gtk_application_set_accels_for_action(application_, "app.show-settings", accelerators);
}

SettingsWindow::~SettingsWindow() {
  g_action_map_remove_action(G_ACTION_MAP(application_), showSettingsAction);
  g_signal_handlers_disconnect_by_data(showAction_.get(), this);
  if (window_) {
    GtkWidget* window = window_;
    closed();
    gtk_widget_destroy(window);
  }
}

void SettingsWindow::build() {
  hdy_init();
  window_ = gtk_application_window_new(application_);
  // A window that cannot be resized takes its content's natural size, which
  // grows with a long pane; fixing both bounds keeps it at 580 × 600 and lets
  // the pane scroll instead.
  gtk_window_set_default_size(GTK_WINDOW(window_), 580, 600);
  GdkGeometry fixedSize{};
  fixedSize.min_width = fixedSize.max_width = 580;
  fixedSize.min_height = fixedSize.max_height = 600;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &fixedSize,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));

  generalPane_ = std::make_unique<GeneralPreferencesView>(preferencesProvider_, wallpaperSessionCoordinator_, energyMonitor_,
                                                          launchAtLoginConfigurator_);
  wallpaperPane_ = std::make_unique<WallpaperPreferencesView>(preferencesProvider_, wallpaperSessionCoordinator_, screens_);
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
  gtk_stack_set_visible_child_name(GTK_STACK(stack), std::string(rawValue(SettingsPane::wallpaper)).c_str());
  gtk_window_set_title(GTK_WINDOW(window_), settingsWindowTitle(SettingsPane::wallpaper).c_str());
}

void SettingsWindow::show(guint32 eventTime) {
  if (!window_) build();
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

void SettingsWindow::onShowSettings(GSimpleAction*, GVariant*, gpointer self) {
  static_cast<SettingsWindow*>(self)->show(gtk_get_current_event_time());
}

}  // namespace orvelle
