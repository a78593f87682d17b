/*
 * Watches power-profiles-daemon under both of its bus names at once and turns its properties into
 * condition events. The constructor starts one proxy request per name, and onProxy stores each
 * proxy in its slot; once both requests have answered, it takes the first reading. After that,
 * property-change and owner-change signals call back in. reread reports only values that differ
 * from the cached powerSaver_ and degraded_, while a property-change signal reports whenever it
 * names the property as changed. Each reading combines both slots, so either daemon name can
 * supply a state.
 */
#include "Playback/Linux/PowerProfilesWatcher.h"

#include <cstring>
#include <string_view>

#include "Platform/DBusProxyReadings.h"

namespace orvelle {

namespace {

struct ServiceAddress {
  const char* name;
  const char* path;
  const char* interface;
};
// Slots 0 and 1 of proxies_ and of the connection arrays follow this order; onProxy finds a
// proxy's slot by comparing its name with the first entry.
constexpr ServiceAddress services[2] = {
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles", "org.freedesktop.UPower.PowerProfiles"},
};

PowerProfilesWatcher* watcher(gpointer self) { return static_cast<PowerProfilesWatcher*>(self); }

}  // namespace

// Splits on commas and trims spaces from both ends of each piece, so "cpu,
// high-operating-temperature" matches on its second piece; an empty string gives one empty piece
// and false.
bool mentionsHighTemperature(const std::string& degraded) {
  std::string_view rest(degraded);
  while (true) {
    const std::size_t end = rest.find(',');
    std::string_view reason = rest.substr(0, end);
    while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    while (!reason.empty() && reason.back() == ' ') reason.remove_suffix(1);
    if (reason == "high-operating-temperature") return true;
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

PowerProfilesWatcher::PowerProfilesWatcher(GDBusConnection* systemBus, PendingRequests& requests, ConditionEventSink sink)
    : requests_(requests), sink_(std::move(sink)) {
  for (const auto& service : services) {
    // Each request is counted before it starts, so the count cannot reach zero while one is still
    // in flight.
    requests_.started();
    g_dbus_proxy_new(systemBus, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, service.name, service.path, service.interface,
                     cancellable_.get(), onProxy, this);
  }
}

void PowerProfilesWatcher::onProxy(GObject*, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  auto adopted = GObjectPtr<GDBusProxy>::adopt(finishAsync(g_dbus_proxy_new_finish, result, cancelled, error));
  // A cancelled answer returns here without touching the watcher or its request count.
  if (cancelled) return;
  auto* w = watcher(self);
  // Held to the end of the function, so the count drops only after the first reread below has run
  // and sent its events.
  PendingRequests::Answer answer(w->requests_);
  if (adopted) {
    GDBusProxy* proxy = adopted.get();
    const int index = std::strcmp(g_dbus_proxy_get_name(proxy), services[0].name) == 0 ? 0 : 1;
    // Once either name had an owner when its proxy was made, seen_ stays true.
    w->seen_ = w->seen_ || hasNameOwner(proxy);
    w->propertiesConnections_[index] = connectSignal(proxy, "g-properties-changed", onProperties, w);
    w->ownerConnections_[index] = connectSignal(proxy, "notify::g-name-owner", onOwner, w);
    w->proxies_[index] = std::move(adopted);
  }
  // Either name may be missing; whether any is there is told once both have answered.
  if (++w->answers_ < 2) return;
  // With no owner on either name, no reading is made here; for proxies that were made, the
  // owner-change connections above still call reread if a daemon appears later.
  if (!w->seen_) {
    w->log_.info("power-profiles-daemon not available; Low Power Mode and its thermal report keep their defaults");
    return;
  }
  // Both slots are read together, so this interface name only labels the events. Because the
  // baselines start false, the first reading reports only a power-saver profile or a heat
  // degradation.
  w->reread(services[0].interface);
}

// Reports each state only when it differs from the one held; for example, an owner change that
// leaves ActiveProfile at "balanced" sends nothing.
void PowerProfilesWatcher::reread(const std::string& interface) {
  const bool powerSaver = readPowerSaver();
  if (powerSaver != powerSaver_) {
    powerSaver_ = powerSaver;
    sink_(SystemConditionEvent::powerStateDidChange, (interface + ".ActiveProfile").c_str());
  }
  const bool degraded = readDegraded();
  if (degraded != degraded_) {
    degraded_ = degraded;
    sink_(SystemConditionEvent::thermalStateDidChange, (interface + ".PerformanceDegraded").c_str());
  }
}

bool PowerProfilesWatcher::readPowerSaver() const {
  for (const auto& proxy : proxies_) {
    // True if any owned proxy's cached profile is "power-saver"; a missing value compares unequal.
    if (proxy && hasNameOwner(proxy.get()) && cachedString(proxy.get(), "ActiveProfile") == "power-saver") return true;
  }
  return false;
}

bool PowerProfilesWatcher::readDegraded() const {
  for (const auto& proxy : proxies_) {
    if (!proxy || !hasNameOwner(proxy.get())) continue;
    // A missing value becomes an empty string, which never mentions the heat reason.
    if (mentionsHighTemperature(cachedString(proxy.get(), "PerformanceDegraded").value_or(""))) return true;
  }
  return false;
}

// Unlike reread, a named property sends its event even when the combined state is unchanged, after
// the cache is refreshed from both slots.
void PowerProfilesWatcher::onProperties(GDBusProxy* proxy, GVariant* changed, const char* const* invalidated, gpointer self) {
  auto* w = watcher(self);
  const std::string interface = g_dbus_proxy_get_interface_name(proxy);
  if (propertyChanged(changed, invalidated, "ActiveProfile", G_VARIANT_TYPE_STRING)) {
    w->powerSaver_ = w->readPowerSaver();
    w->sink_(SystemConditionEvent::powerStateDidChange, (interface + ".ActiveProfile").c_str());
  }
  if (propertyChanged(changed, invalidated, "PerformanceDegraded", G_VARIANT_TYPE_STRING)) {
    w->degraded_ = w->readDegraded();
    w->sink_(SystemConditionEvent::thermalStateDidChange, (interface + ".PerformanceDegraded").c_str());
  }
}

// Runs on both gain and loss of the owner; after a loss that slot stops counting in the readings,
// so its state can fall back to false.
void PowerProfilesWatcher::onOwner(GObject* proxy, GParamSpec*, gpointer self) {
  watcher(self)->reread(g_dbus_proxy_get_interface_name(G_DBUS_PROXY(proxy)));
}

}  // namespace orvelle
