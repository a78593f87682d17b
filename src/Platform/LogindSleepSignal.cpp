/*
 * Listens for logind's PrepareForSleep through a chain of async steps. The constructor requests
 * the system bus, onSystemBus builds a proxy for the logind manager, and onManager stores it and
 * connects to its "g-signal". onSignal keeps only well-formed PrepareForSleep signals and passes
 * the flag to every observer. A failure at any step is logged once and leaves the object silent
 * for good.
 */
#include "Platform/LogindSleepSignal.h"

#include <cstring>
#include <vector>

#include "Foundation/Log.h"
#include "Platform/DBusProxyReadings.h"

namespace orvelle {

// `this` is the callback data. Destruction cancels cancellable_, and each callback returns on a
// cancelled result before touching self.
LogindSleepSignal::LogindSleepSignal() { g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), onSystemBus, this); }

Subscription LogindSleepSignal::observe(std::function<void(bool sleeping)> action) {
  return observers_.add(std::move(action));
}

void LogindSleepSignal::onSystemBus(GObject*, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  GObjectPtr<GDBusConnection> bus = GObjectPtr<GDBusConnection>::adopt(finishAsync(g_bus_get_finish, result, cancelled, error));
  if (cancelled) return;
  if (!bus) {
    Logger(LogCategory::playbackpolicy).info("no system bus for logind's sleep signal (" + error + "); sleep and wake from it go unnoticed");
    return;
  }
  // The proxy follows the name and passes on only its owner's signals, so
  // another client cannot fake a sleep or a wake.
  g_dbus_proxy_new(bus.get(),
                   static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START), nullptr,
                   "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                   static_cast<LogindSleepSignal*>(self)->cancellable_.get(), onManager, self);
}

void LogindSleepSignal::onManager(GObject*, GAsyncResult* result, gpointer data) {
  bool cancelled = false;
  std::string error;
  GObjectPtr<GDBusProxy> manager = GObjectPtr<GDBusProxy>::adopt(finishAsync(g_dbus_proxy_new_finish, result, cancelled, error));
  if (cancelled) return;
  auto* self = static_cast<LogindSleepSignal*>(data);
  if (!manager) {
    Logger(LogCategory::playbackpolicy).info("logind manager not available (" + error + "); sleep and wake from it go unnoticed");
    return;
  }
  // The proxy is stored before the handler is connected. Because signalConnection_ is declared
  // after manager_, the handler is disconnected before the proxy is released.
  self->manager_ = std::move(manager);
  self->signalConnection_ = connectSignal(self->manager_.get(), "g-signal", onSignal, self);
}

void LogindSleepSignal::onSignal(GDBusProxy*, const char*, const char* signal, GVariant* parameters, gpointer data) {
  // Other signals and any other argument shape are ignored. The flag is true before sleep and
  // false after wake.
  if (std::strcmp(signal, "PrepareForSleep") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean sleeping = FALSE;
  g_variant_get(parameters, "(b)", &sleeping);
  static_cast<LogindSleepSignal*>(data)->observers_.notify(sleeping != FALSE);
}

}  // namespace orvelle
