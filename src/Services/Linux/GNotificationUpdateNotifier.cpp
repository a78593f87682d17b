/*
 * Sends the update notification and routes both its click and its Install button to one
 * application action, whose handler withdraws the notification and runs the callback from the
 * latest announcement. The action is added to the application's action map at construction and
 * removed at destruction, so the GApplication must outlive the notifier. Each announcement stores
 * its callback in the notifier, so only the newest callback is ever run.
 */
#include "Services/Linux/GNotificationUpdateNotifier.h"

#include <string>
#include <utility>

#include "Foundation/Translation.h"

namespace orvelle {

GNotificationUpdateNotifier::GNotificationUpdateNotifier(GApplication* application)
    : application_(application), action_(GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(actionName, nullptr))) {
  activation_ = connectSignal(action_.get(), "activate", &GNotificationUpdateNotifier::onActivate, this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action_.get()));
}

GNotificationUpdateNotifier::~GNotificationUpdateNotifier() {
  activation_.disconnect();
  g_action_map_remove_action(G_ACTION_MAP(application_), actionName);
}

void GNotificationUpdateNotifier::notifyUpdateAvailable(const AvailableUpdate& update, std::function<void()> onActivated) {
  // A later announcement replaces this callback, and sending under the same notification id
  // replaces the earlier notification, so a click always runs the newest request.
  onActivated_ = std::move(onActivated);
  GObjectPtr<GNotification> notification =
      GObjectPtr<GNotification>::adopt(g_notification_new(_("A new version of Orvelle is available")));
  const std::string body = withValues(_("Orvelle %s is ready to install."), {displayVersion(update.newVersion)});
  g_notification_set_body(notification.get(), body.c_str());
  // Notifications name actions with the "app." prefix because the action lives in the
  // application's own action map.
  const std::string action = std::string("app.") + actionName;
  g_notification_set_default_action(notification.get(), action.c_str());
  g_notification_add_button(notification.get(), _("Install\u2026"), action.c_str());
  g_application_send_notification(application_, notificationId, notification.get());
}

void GNotificationUpdateNotifier::onActivate(GSimpleAction*, GVariant*, gpointer self) {
  auto* notifier = static_cast<GNotificationUpdateNotifier*>(self);
  g_application_withdraw_notification(notifier->application_, notificationId);
  if (notifier->onActivated_) notifier->onActivated_();
}

}  // namespace orvelle
