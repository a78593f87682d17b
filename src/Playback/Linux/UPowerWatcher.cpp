/*
 * Keeps onBattery_ in step with UPower's OnBattery property through a proxy on the system bus. The
 * constructor counts and starts the proxy request. onProxy stores the proxy, connects the property
 * and owner-change handlers, and reads once if the name is owned. Each read recomputes onBattery_
 * and calls changed_, whether or not the value moved.
 */
#include "Playback/Linux/UPowerWatcher.h"

#include "Platform/DBusProxyReadings.h"

namespace orvelle {

UPowerWatcher::UPowerWatcher(GDBusConnection* systemBus, PendingRequests& requests, std::function<void()> changed,
                             std::function<void()> unavailable)
    : requests_(requests), changed_(std::move(changed)), unavailable_(std::move(unavailable)) {
  requests_.started();
  g_dbus_proxy_new(systemBus, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, "org.freedesktop.UPower", "/org/freedesktop/UPower",
                   "org.freedesktop.UPower", cancellable_.get(), onProxy, this);
}

void UPowerWatcher::onProxy(GObject*, GAsyncResult* result, gpointer data) {
  bool cancelled = false;
  std::string error;
  auto upower = GObjectPtr<GDBusProxy>::adopt(finishAsync(g_dbus_proxy_new_finish, result, cancelled, error));
  if (cancelled) return;
  auto* self = static_cast<UPowerWatcher*>(data);
  // Held to the end, so changed_ from the first read runs before the count drops.
  PendingRequests::Answer answer(self->requests_);
  if (!upower) {
    self->log_.info("UPower not available (" + error + ")");
    // Only this path calls unavailable_; a proxy made for an unowned name takes the branch below
    // instead.
    if (self->unavailable_) self->unavailable_();
    return;
  }
  GDBusProxy* proxy = upower.get();
  self->upower_ = std::move(upower);
  self->propertiesConnection_ = connectSignal(proxy, "g-properties-changed", onProperties, self);
  self->ownerConnection_ = connectSignal(proxy, "notify::g-name-owner", onOwner, self);
  if (!hasNameOwner(proxy)) {
    self->log_.info("UPower not available; the power source counts as mains until it appears");
    return;
  }
  self->read();
}

void UPowerWatcher::read() {
  // A missing owner or property gives false, which counts as mains.
  onBattery_ = upower_ && hasNameOwner(upower_.get()) && cachedBoolean(upower_.get(), "OnBattery").value_or(false);
  if (changed_) changed_();
}

void UPowerWatcher::onProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self) {
  if (propertyChanged(changed, invalidated, "OnBattery", G_VARIANT_TYPE_BOOLEAN)) static_cast<UPowerWatcher*>(self)->read();
}

// Also called on loss of the owner, which sets onBattery_ to false.
void UPowerWatcher::onOwner(GObject*, GParamSpec*, gpointer self) { static_cast<UPowerWatcher*>(self)->read(); }

}  // namespace orvelle
