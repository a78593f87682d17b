#include "App/Linux/ApplicationActions.h"

namespace orvelle {

namespace {

struct ActionName {
  const char* name;
  MenuAction command;
};

constexpr ActionName actionNames[] = {
    {"toggle-pause", MenuAction::togglePause}, {"reload", MenuAction::reload},  {"interact", MenuAction::toggleInteraction},
    {"settings", MenuAction::settings},        {"quit", MenuAction::quit},
};

}  // namespace

ApplicationActions::ApplicationActions(GtkApplication* application, std::function<void(MenuAction)> perform)
    : application_(application), perform_(std::move(perform)) {
  for (const ActionName& entry : actionNames) {
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(entry.name, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(onActivate), this);
    g_object_set_data(G_OBJECT(action.get()), "orvelle-menu-action", GINT_TO_POINTER(static_cast<int>(entry.command)));
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action.get()));
    const std::string accelerator = acceleratorFor(shortcutFor(entry.command));
    if (!accelerator.empty()) {
      const std::string detailedName = std::string("app.") + entry.name;
      const char* const accelerators[] = {accelerator.c_str(), nullptr};
      gtk_application_set_accels_for_action(application_, detailedName.c_str(), accelerators);
    }
    actions_.push_back(Action{entry.name, entry.command, std::move(action)});
  }
}

ApplicationActions::~ApplicationActions() {
  for (Action& entry : actions_) {
    const std::string detailedName = std::string("app.") + entry.name;
    const char* const none[] = {nullptr};
    gtk_application_set_accels_for_action(application_, detailedName.c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(application_), entry.name);
    g_signal_handlers_disconnect_by_data(entry.action.get(), this);
  }
}

void ApplicationActions::update(const MenuState& state) {
  for (Action& entry : actions_) {
    const bool wallpaperCommand = entry.command == MenuAction::togglePause || entry.command == MenuAction::reload ||
                                  entry.command == MenuAction::toggleInteraction;
    g_simple_action_set_enabled(entry.action.get(), !wallpaperCommand || state.wallpaperEnabled);
  }
}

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

void ApplicationActions::onActivate(GSimpleAction* action, GVariant*, gpointer self) {
  auto command = static_cast<MenuAction>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(action), "orvelle-menu-action")));
  static_cast<ApplicationActions*>(self)->perform_(command);
}

}  // namespace orvelle
