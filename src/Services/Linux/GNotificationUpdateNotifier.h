#pragma once

#include <gio/gio.h>

#include <functional>

#include "Platform/GLibHandles.h"
#include "Services/UpdatePrompting.h"

namespace orvelle {

// Announces an update with a desktop notification (GNotification). Its
// default action is the application action "app.show-update", which calls
// what the last announcement asked for.
class GNotificationUpdateNotifier final : public UpdateNotifying {
 public:
  static constexpr const char* notificationId = "update-available";
  static constexpr const char* actionName = "show-update";

  explicit GNotificationUpdateNotifier(GApplication* application);
  ~GNotificationUpdateNotifier() override;
  GNotificationUpdateNotifier(const GNotificationUpdateNotifier&) = delete;
  GNotificationUpdateNotifier& operator=(const GNotificationUpdateNotifier&) = delete;

  void notifyUpdateAvailable(const AvailableUpdate& update, std::function<void()> onActivated) override;

 private:
  static void onActivate(GSimpleAction* action, GVariant* parameter, gpointer self);

  GApplication* application_;
  std::function<void()> onActivated_;
  GObjectPtr<GSimpleAction> action_;
  SignalConnection activation_;
};

}  // namespace orvelle
