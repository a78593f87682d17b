#include "App/Linux/ApplicationActions.h"

#include <cstring>

namespace orvelle {

namespace {

struct NamedAction {
  const char* name;
  MenuAction action;
};

constexpr NamedAction namedActions[] = {
    {"toggle-pause", MenuAction::togglePause}, {"reload", MenuAction::reload},  {"interact", MenuAction::toggleInteraction},
    {"settings", MenuAction::settings},        {"quit", MenuAction::quit},
};

}  // namespace

ApplicationActions::ApplicationActions(GApplication* application, std::function<void(MenuAction)> perform)
    : application_(application), perform_(std::move(perform)) {
  for (const NamedAction& named : namedActions) {
    GSimpleAction* action = g_simple_action_new(named.name, nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(onActivate), this);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action));
    g_object_unref(action);
  }
}

ApplicationActions::~ApplicationActions() {
  // The application outlives this object; its actions must not call back here.
  for (const NamedAction& named : namedActions) g_action_map_remove_action(G_ACTION_MAP(application_), named.name);
}

const char* ApplicationActions::nameOf(MenuAction action) {
  for (const NamedAction& named : namedActions) {
    if (named.action == action) return named.name;
  }
  return nullptr;
}

void ApplicationActions::onActivate(GSimpleAction* action, GVariant*, gpointer self) {
  const char* name = g_action_get_name(G_ACTION(action));
  for (const NamedAction& named : namedActions) {
    if (std::strcmp(named.name, name) == 0) static_cast<ApplicationActions*>(self)->perform_(named.action);
  }
}

}  // namespace orvelle
