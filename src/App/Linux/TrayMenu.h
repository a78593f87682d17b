#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <functional>
#include <string>

#include "App/MenuModel.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// The tray icon and its menu: a StatusNotifierItem (through AppIndicator) while
// a tray host takes it, and an X11 tray icon of its own while none does (the
// desktops with an XEmbed tray). It holds no state of its own: refresh()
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
  // Shown exactly while `visible` is true (hidden at first).
  void setIconVisible(bool visible);
  // Where the icon named at construction is looked up first.
  void setIconThemePath(const std::string& folder);

  [[nodiscard]] GtkMenu* menu() const { return GTK_MENU(menu_.get()); }
  [[nodiscard]] AppIndicator* indicator() const { return indicator_.get(); }
  // The X11 tray icon, while it stands in for the StatusNotifierItem.
  [[nodiscard]] GtkStatusIcon* statusIcon() const { return statusIcon_.get(); }

 private:
  friend struct TrayMenuIndicatorHooks;

  static void onItemActivated(GtkMenuItem* item, gpointer self);
  // Told by the indicator whether a tray host took its item.
  void followTrayHost(bool takesItem);
  // Shows the X11 tray icon exactly while the icon is wanted and no tray host
  // takes the item. It is made and dropped, never hidden and shown again:
  // GTK complains when a docked icon it hid is shown again.
  void updateStatusIcon();
  void popUpMenu();

  std::function<MenuState()> readState_;
  std::function<void(MenuAction)> perform_;
  std::string iconName_;
  bool iconVisible_ = false;
  // Until the indicator says so, no X11 icon is shown: a desktop with a tray
  // host would otherwise see one come and go.
  bool noTrayHost_ = false;
  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkWidget> menu_;
  GObjectPtr<GtkAccelGroup> accelerators_;
  GObjectPtr<GtkStatusIcon> statusIcon_;
  // Last, so they end first.
  SourceId pendingRebuild_;
  SignalConnection connectionChanged_;
};

}  // namespace orvelle
