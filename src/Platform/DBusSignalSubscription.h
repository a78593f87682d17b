#pragma once

#include <gio/gio.h>

#include <utility>

#include "Platform/GLibHandles.h"

namespace orvelle {

// A D-Bus signal subscription; unsubscribes in its destructor. It keeps the
// connection alive, so it may be declared anywhere among its owner's members
// (last, as usual, when its callback touches the others).
class DBusSignalSubscription {
 public:
  DBusSignalSubscription() = default;
  // Takes over `id`, a subscription made on `connection`.
  DBusSignalSubscription(GDBusConnection* connection, guint id)
      : connection_(id ? GObjectPtr<GDBusConnection>::retain(connection) : GObjectPtr<GDBusConnection>()), id_(connection ? id : 0) {}
  DBusSignalSubscription(const DBusSignalSubscription&) = delete;
  DBusSignalSubscription& operator=(const DBusSignalSubscription&) = delete;
  DBusSignalSubscription(DBusSignalSubscription&& other) noexcept
      : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0)) {}
  DBusSignalSubscription& operator=(DBusSignalSubscription&& other) noexcept {
    if (this != &other) {
      unsubscribe();
      connection_ = std::move(other.connection_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~DBusSignalSubscription() { unsubscribe(); }

  void unsubscribe() {
    if (connection_ && id_) g_dbus_connection_signal_unsubscribe(connection_.get(), id_);
    connection_.reset();
    id_ = 0;
  }
  explicit operator bool() const { return id_ != 0; }

 private:
  GObjectPtr<GDBusConnection> connection_;
  guint id_ = 0;
};

// Subscribes `callback` to a signal (a null filter matches any) and returns
// the owner of the subscription.
inline DBusSignalSubscription subscribeToSignal(GDBusConnection* connection, const char* sender, const char* interface,
                                                const char* member, const char* objectPath, const char* arg0,
                                                GDBusSignalCallback callback, gpointer data,
                                                GDBusSignalFlags flags = G_DBUS_SIGNAL_FLAGS_NONE) {
  if (!connection) return {};
  return DBusSignalSubscription(connection, g_dbus_connection_signal_subscribe(connection, sender, interface, member, objectPath,
                                                                               arg0, flags, callback, data, nullptr));
}

}  // namespace orvelle
