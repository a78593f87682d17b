#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <functional>

#include "App/MenuModel.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// The tray icon and its menu (StatusNotifierItem through AppIndicator; it falls
// back to an X11 tray icon by itself). It holds no state of its own: refresh()
// rebuilds the menu from what `readState` returns.
class TrayMenu {
 public:
  TrayMenu(std::string iconNameOrPath, std::function<MenuState()> readState, std::function<void(MenuAction)> perform);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // Rebuilds the menu on the next pass of the main loop (several changes in
  // one pass rebuild once, and never from inside an item's own activation).
  void refresh();
  void rebuildNow();
  // Shown exactly while `visible` is true.
  void setIconVisible(bool visible);
  // Where the icon named at construction is looked up first.
  void setIconThemePath(const std::string& folder);

  [[nodiscard]] GtkMenu* menu() const { return GTK_MENU(menu_.get()); }
  [[nodiscard]] AppIndicator* indicator() const { return indicator_.get(); }

 private:
  static void onItemActivated(GtkMenuItem* item, gpointer self);

  std::function<MenuState()> readState_;
  std::function<void(MenuAction)> perform_;
  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkWidget> menu_;
  GObjectPtr<GtkAccelGroup> accelerators_;
  SourceId pendingRebuild_;
};

}  // namespace orvelle
