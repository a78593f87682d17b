/*
 * Registers one named GTK application action per table entry and sends each activation either to
 * the menu-action callback or to the control-verb callback. The constructor creates each action,
 * connects its activate signal to onActivate with this object as data, adds it to the application
 * and binds an accelerator for the actions that own a shortcut. update enables or disables the
 * wallpaper commands from the menu state. The destructor clears each accelerator, removes each
 * action and disconnects this object's handlers.
 */
#include "App/Linux/ApplicationActions.h"

namespace orvelle {

namespace {

struct ActionName {
  const char* name;
  MenuAction command;
  std::optional<ControlVerb> verb;
};

// "toggle" and "toggle-pause" both run togglePause. pause, resume, on and off carry
// MenuAction::none and are routed by their verb.
const ActionName actionNames[] = {
    {"toggle-pause", MenuAction::togglePause, std::nullopt},
    {"reload", MenuAction::reload, std::nullopt},
    {"interact", MenuAction::toggleInteraction, std::nullopt},
    {"settings", MenuAction::settings, std::nullopt},
    {"quit", MenuAction::quit, std::nullopt},
    {"pause", MenuAction::none, ControlVerb::pause},
    {"resume", MenuAction::none, ControlVerb::resume},
    {"toggle", MenuAction::togglePause, std::nullopt},
    {"on", MenuAction::none, ControlVerb::on},
    {"off", MenuAction::none, ControlVerb::off},
};

}  // namespace

ApplicationActions::ApplicationActions(GtkApplication* application, std::function<void(MenuAction)> perform,
                                       std::function<void(ControlVerb)> control)
    : application_(application), perform_(std::move(perform)), control_(std::move(control)) {
  for (const ActionName& entry : actionNames) {
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(entry.name, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(onActivate), this);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
    // One key per command: the menu's own action carries it.
    const bool ownsShortcut = !entry.verb && std::string_view(entry.name) != "toggle";
    const std::string accelerator = ownsShortcut ? acceleratorFor(shortcutFor(entry.command)) : std::string();
    if (!accelerator.empty()) {
      // Actions added to the application's action map are addressed with the "app." prefix.
      const std::string detailedName = std::string("app.") + entry.name;
      const char* const accelerators[] = {accelerator.c_str(), nullptr};
      gtk_application_set_accels_for_action(application_, detailedName.c_str(), accelerators);
    }
    actions_.push_back(Action{entry.name, entry.command, entry.verb, std::move(action)});
  }
}

ApplicationActions::~ApplicationActions() {
  for (Action& entry : actions_) {
    const std::string detailedName = std::string("app.") + entry.name;
    const char* const none[] = {nullptr};
    // An array holding only the null terminator clears the action's accelerators.
    gtk_application_set_accels_for_action(application_, detailedName.c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(application_), entry.name);
    g_signal_handlers_disconnect_by_data(entry.action.get(), this);
  }
}

void ApplicationActions::update(const MenuState& state) {
  for (Action& entry : actions_) {
    // Toggle, reload, interact, pause and resume are disabled while the wallpaper is off; on, off,
    // settings and quit stay enabled.
    const bool wallpaperCommand = entry.command == MenuAction::togglePause || entry.command == MenuAction::reload ||
                                  entry.command == MenuAction::toggleInteraction || entry.verb == ControlVerb::pause ||
                                  entry.verb == ControlVerb::resume;
    g_simple_action_set_enabled(entry.action.get(), !wallpaperCommand || state.wallpaperEnabled);
  }
}

// "Ctrl+Shift+R" gives "<Control><Shift>r", and "Ctrl+," gives "<Control>comma". Any result is
// empty for no '+', nothing after the last '+', an unknown modifier, or a key that is not one
// ASCII letter or digit.
std::string ApplicationActions::acceleratorFor(const std::string& shortcut) {
  const auto plus = shortcut.rfind('+');
  if (shortcut.empty() || plus == std::string::npos || plus + 1 >= shortcut.size()) return {};
  std::string modifiers;
  std::string_view rest(shortcut.data(), plus);
  while (!rest.empty()) {
    const auto next = rest.find('+');
    const std::string_view name = rest.substr(0, next);
    if (name == "Ctrl") modifiers += "<Control>";
    else if (name == "Shift") modifiers += "<Shift>";
    else if (name == "Alt") modifiers += "<Alt>";
    else return {};
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  const std::string key = shortcut.substr(plus + 1);
  if (key == ",") return modifiers + "comma";
  if (key.size() != 1 || !g_ascii_isalnum(key[0])) return {};
  return modifiers + static_cast<char>(g_ascii_tolower(key[0]));
}

// Finds the entry by action pointer; an action not in the list does nothing.
void ApplicationActions::onActivate(GSimpleAction* action, GVariant*, gpointer self) {
  auto* actions = static_cast<ApplicationActions*>(self);
  for (const Action& entry : actions->actions_) {
    if (entry.action.get() != action) continue;
    if (entry.verb) {
      actions->control_(*entry.verb);
    } else {
      actions->perform_(entry.command);
    }
    return;
  }
}

}  // namespace orvelle
