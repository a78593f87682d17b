/*
 * Wraps synchronous GDBus calls on the session bus. It gets the connection, makes one method call
 * with a 10-second timeout and turns failures into text, and asks the bus daemon whether a name is
 * owned or can be activated. The connection from sessionBus is passed into the other two
 * functions.
 */
#include "SystemWallpaper/Linux/SessionBusCall.h"

namespace orvelle {

namespace {

// Long enough for a service that is being started by the bus.
constexpr int callTimeoutInMilliseconds = 10000;

}  // namespace

GVariantPtr callSessionService(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                               const char* method, GVariant* parameters, const GVariantType* replyType, std::string& error) {
  GErrorOut failure;
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters, replyType,
                                                G_DBUS_CALL_FLAGS_NONE, callTimeoutInMilliseconds, nullptr, failure.out());
  if (!reply) {
    // Strips the remote D-Bus error name from the message, so `error` reads as "method: message".
    if (failure.get()) g_dbus_error_strip_remote_error(failure.get());
    error = std::string(method) + ": " + failure.message();
  }
  // A failed call also yields a wrapped null, which callers test before use.
  return GVariantPtr(reply);
}

GObjectPtr<GDBusConnection> sessionBus(std::string& error) {
  GErrorOut failure;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, failure.out());
  if (!bus) error = std::string("no session bus: ") + failure.message();
  return GObjectPtr<GDBusConnection>::adopt(bus);
}

bool sessionServiceAnswers(GDBusConnection* bus, const char* name) {
  std::string error;
  if (auto owned = callSessionService(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), error)) {
    gboolean hasOwner = FALSE;
    g_variant_get(owned.get(), "(b)", &hasOwner);
    // A failed NameHasOwner call or a false answer falls through to the activatable check.
    if (hasOwner) return true;
  }
  auto activatable = callSessionService(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), error);
  if (!activatable) return false;
  GVariantIter* names = nullptr;
  g_variant_get(activatable.get(), "(as)", &names);
  bool found = false;
  const gchar* entry = nullptr;
  while (!found && g_variant_iter_next(names, "&s", &entry)) found = g_strcmp0(entry, name) == 0;
  g_variant_iter_free(names);
  return found;
}

}  // namespace orvelle
