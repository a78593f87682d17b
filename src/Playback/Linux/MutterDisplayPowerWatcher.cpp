/*
 * Watches GNOME's DisplayConfig on the session bus and reports its PowerSaveMode as displays
 * asleep or awake. One request is counted for creating the proxy and answered in onProxy. After
 * that, only property-change announcements matter, and each one is reported without comparing it
 * to the last.
 */
#include "Playback/Linux/MutterDisplayPowerWatcher.h"

#include <string>

#include "Platform/DBusProxyReadings.h"

namespace orvelle {

MutterDisplayPowerWatcher::MutterDisplayPowerWatcher(GDBusConnection* sessionBus, PendingRequests& requests, ConditionEventSink sink)
    : requests_(requests), sink_(std::move(sink)) {
  requests_.started();
  g_dbus_proxy_new(sessionBus, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                   "org.gnome.Mutter.DisplayConfig", cancellable_.get(), onProxy, this);
}

void MutterDisplayPowerWatcher::onProxy(GObject*, GAsyncResult* result, gpointer data) {
  bool cancelled = false;
  std::string error;
  auto displayConfig = GObjectPtr<GDBusProxy>::adopt(finishAsync(g_dbus_proxy_new_finish, result, cancelled, error));
  if (cancelled) return;
  auto* self = static_cast<MutterDisplayPowerWatcher*>(data);
  PendingRequests::Answer answer(self->requests_);
  if (!displayConfig) {
    self->log_.info("GNOME display configuration not available (" + error + ")");
    return;
  }
  GDBusProxy* proxy = displayConfig.get();
  self->displayConfig_ = std::move(displayConfig);
  self->propertiesConnection_ = connectSignal(proxy, "g-properties-changed", onProperties, self);
  // The proxy and its connection are kept even without a name owner.
  if (!hasNameOwner(proxy)) self->log_.info("org.gnome.Mutter.DisplayConfig not available; listening for it to appear");
}

void MutterDisplayPowerWatcher::onProperties(GDBusProxy*, GVariant* changed, const char* const*, gpointer self) {
  auto mode = changedValue(changed, "PowerSaveMode", G_VARIANT_TYPE_INT32);
  if (!mode) return;
  // -1 is unknown.
  const gint32 value = g_variant_get_int32(mode.get());
  // 0 reports displaysDidWake and 1 to 3 report displaysDidSleep. Values such as -1 or 4 are
  // ignored.
  if (value < 0 || value > 3) return;
  static_cast<MutterDisplayPowerWatcher*>(self)->sink_(
      value == 0 ? SystemConditionEvent::displaysDidWake : SystemConditionEvent::displaysDidSleep, "org.gnome.Mutter.DisplayConfig.PowerSaveMode");
}

}  // namespace orvelle
