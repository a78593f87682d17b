#pragma once

#include <gtk/gtk.h>

#include "App/SettingsPane.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// The settings window: three tabs in a fixed 580 × 600 window whose title
// names the selected tab. Made once and brought forward on later requests.
class SettingsWindow {
 public:
  explicit SettingsWindow(GtkApplication* application);
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  // Opens the window (on the Wallpaper tab the first time) or brings it forward.
  void show(guint32 eventTime);
  [[nodiscard]] bool isOpen() const { return window_ != nullptr; }

 private:
  void build();
  static void onSwitchPage(GtkNotebook* notebook, GtkWidget* page, guint index, gpointer self);
  static void onDestroy(GtkWidget* window, gpointer self);

  GtkApplication* application_;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list while open
};

}  // namespace orvelle
