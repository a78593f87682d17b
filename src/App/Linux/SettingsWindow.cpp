/*
 * Builds the window on the first show and presents it on each call. The notebook's switch-page
 * signal keeps the title in step with the tab. GTK's destroy signal clears window_, so the next
 * show builds a fresh window.
 */
#include "App/Linux/SettingsWindow.h"

#include <string>

namespace orvelle {

SettingsWindow::SettingsWindow(GtkApplication* application) : application_(application) {}

SettingsWindow::~SettingsWindow() {
  // Handlers tied to this object are dropped before the destroy, so onDestroy does not run on an
  // object that is itself being destroyed.
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void SettingsWindow::build() {
  window_ = gtk_application_window_new(application_);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window_), 580, 600);
  // With resizing off, this size request holds the window at 580 × 600.
  gtk_widget_set_size_request(window_, 580, 600);

  GtkWidget* notebook = gtk_notebook_new();
  // Pages are appended in allSettingsPanes order, so a page index is the pane's position in that
  // list. onSwitchPage and the initial page choice below both rely on this.
  for (SettingsPane pane : allSettingsPanes) {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_halign(page, GTK_ALIGN_CENTER);
    gtk_widget_set_name(page, std::string(rawValue(pane)).c_str());
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new(std::string(tabTitle(pane)).c_str()));
  }
  gtk_container_add(GTK_CONTAINER(window_), notebook);
  gtk_widget_show_all(notebook);
  g_signal_connect(notebook, "switch-page", G_CALLBACK(onSwitchPage), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);

  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), static_cast<int>(SettingsPane::wallpaper));
  gtk_window_set_title(GTK_WINDOW(window_), settingsWindowTitle(SettingsPane::wallpaper).c_str());
}

void SettingsWindow::show(guint32 eventTime) {
  if (!window_) build();
  gtk_window_present_with_time(GTK_WINDOW(window_), eventTime);
}

void SettingsWindow::onSwitchPage(GtkNotebook*, GtkWidget*, guint index, gpointer self) {
  auto* settings = static_cast<SettingsWindow*>(self);
  // An index outside the pane list leaves the title as it is.
  if (index < allSettingsPanes.size() && settings->window_) {
    gtk_window_set_title(GTK_WINDOW(settings->window_), settingsWindowTitle(allSettingsPanes[index]).c_str());
  }
}

void SettingsWindow::onDestroy(GtkWidget*, gpointer self) { static_cast<SettingsWindow*>(self)->window_ = nullptr; }

}  // namespace orvelle
