#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>

#include "App/ControlCenter.h"
#include "Foundation/ApplicationIdentifier.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// The D-Bus error of a refused command; its message says why.
inline constexpr const char* controlRefusedError = "tech.brackwell.Orvelle.Control.Error.Refused";

// tech.brackwell.Orvelle.Control: the command line's commands as methods, and
// the status as read-only properties with PropertiesChanged, so a status bar
// follows without polling. A method is run only for a caller of our own user:
// the session bus lets any local process of this user call us, and nothing
// else should switch what another person's desktop shows.
class ControlBusInterface {
 public:
  using Perform = std::function<ControlResult(const ControlCommand&)>;
  using Status = std::function<ControlStatus()>;

  // Nothing is exported when `connection` is null (no session bus).
  ControlBusInterface(GDBusConnection* connection, Status status, Perform perform);
  ~ControlBusInterface();
  ControlBusInterface(const ControlBusInterface&) = delete;
  ControlBusInterface& operator=(const ControlBusInterface&) = delete;

  [[nodiscard]] bool isExported() const { return registrationId_ != 0; }
  // Something status() reports may have changed: the properties that did are
  // announced on a later pass of the main loop, once for a burst of changes.
  void statusMayHaveChanged();

 private:
  static void onMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                           const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                                 const gchar* property, GError** error, gpointer self);
  static void onCallerUser(GObject* source, GAsyncResult* result, gpointer invocation);
  void run(GDBusMethodInvocation* invocation);
  void announceChanges();

  GDBusConnection* connection_;
  Status status_;
  Perform perform_;
  std::optional<ControlStatus> announced_;
  guint registrationId_ = 0;
  // Last, so they end first.
  CancellableOwner cancellable_;
  SourceId pendingAnnouncement_;
};

// One property's value as the interface gives it; none for an unknown name.
GVariant* controlPropertyValue(const ControlStatus& status, const char* property);

}  // namespace orvelle
