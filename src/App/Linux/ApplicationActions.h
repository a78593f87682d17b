#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/ControlCommand.h"
#include "App/MenuModel.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// The menu's commands as actions of the application ("app.toggle-pause",
// "app.reload", "app.interact", "app.settings", "app.quit"), and the command
// line's "app.pause", "app.resume", "app.toggle", "app.on" and "app.off", for
// the desktop and `gapplication action` to call and for the keys the tray menu shows: a tray menu's shortcuts cannot
// be global, so they are bound as the application's accelerators and work in
// every window of the application (the settings window).
class ApplicationActions {
 public:
  // `perform` runs the menu's command; it must outlive this object.
  // `control` runs a command line verb the menu has no item for.
  ApplicationActions(GtkApplication* application, std::function<void(MenuAction)> perform,
                     std::function<void(ControlVerb)> control);
  ~ApplicationActions();
  ApplicationActions(const ApplicationActions&) = delete;
  ApplicationActions& operator=(const ApplicationActions&) = delete;

  // The wallpaper's own commands are offered only while the menu offers them.
  void update(const MenuState& state);

  // "Ctrl+," → "<Control>comma", as GTK names an accelerator; empty for none.
  static std::string acceleratorFor(const std::string& shortcut);

 private:
  struct Action {
    const char* name;
    MenuAction command;
    std::optional<ControlVerb> verb;
    GObjectPtr<GSimpleAction> action;
  };
  static void onActivate(GSimpleAction* action, GVariant* parameter, gpointer self);

  GtkApplication* application_;
  std::function<void(MenuAction)> perform_;
  std::function<void(ControlVerb)> control_;
  std::vector<Action> actions_;
};

}  // namespace orvelle
