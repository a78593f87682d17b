#pragma once

#include <gio/gio.h>

#include <functional>

#include "App/MenuModel.h"

namespace orvelle {

// The program's commands as actions of the application, on its bus name:
// what the desktop entry's actions (through `gapplication action`), D-Bus
// activation and keyboard shortcuts reach. Each performs the tray menu's own
// command: toggle-pause, reload, interact, settings, quit.
class ApplicationActions {
 public:
  ApplicationActions(GApplication* application, std::function<void(MenuAction)> perform);
  ~ApplicationActions();
  ApplicationActions(const ApplicationActions&) = delete;
  ApplicationActions& operator=(const ApplicationActions&) = delete;

  // The action's name in the application's action group ("toggle-pause").
  static const char* nameOf(MenuAction action);

 private:
  static void onActivate(GSimpleAction* action, GVariant* parameter, gpointer self);

  GApplication* application_;
  std::function<void(MenuAction)> perform_;
};

}  // namespace orvelle
