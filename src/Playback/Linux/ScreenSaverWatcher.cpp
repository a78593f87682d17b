/*
 * Listens for screen lock changes from two screen saver names on the session bus and forwards them
 * as lock and unlock events. The constructor requests a proxy per name; onProxy stores each one in
 * its slot and connects the signal and owner-change handlers. ActiveChanged signals are reported
 * as they arrive. An owner that appears triggers a GetActive call, and its answer is reported only
 * when it differs from active_, which holds the last state per slot.
 */
#include "Playback/Linux/ScreenSaverWatcher.h"

#include <cstring>
#include <string>

#include "Platform/DBusProxyReadings.h"

namespace orvelle {

namespace {

struct ServiceAddress {
  const char* name;
  const char* path;
  const char* eventName;
};
// Slot order for proxies_, active_ and the connection arrays; eventName is the label passed to the
// sink.
constexpr ServiceAddress services[2] = {
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.ActiveChanged"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.ActiveChanged"},
};

ScreenSaverWatcher* watcher(gpointer self) { return static_cast<ScreenSaverWatcher*>(self); }

}  // namespace

ScreenSaverWatcher::ScreenSaverWatcher(GDBusConnection* sessionBus, PendingRequests& requests, ConditionEventSink sink)
    : requests_(requests), sink_(std::move(sink)) {
  for (const auto& service : services) {
    requests_.started();
    // Properties are not loaded because only the signal and GetActive are used; the bus name also
    // serves as the interface name.
    g_dbus_proxy_new(sessionBus, static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START),
                     nullptr, service.name, service.path, service.name, cancellable_.get(), onProxy, this);
  }
}

void ScreenSaverWatcher::onProxy(GObject*, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  auto screenSaver = GObjectPtr<GDBusProxy>::adopt(finishAsync(g_dbus_proxy_new_finish, result, cancelled, error));
  if (cancelled) return;
  auto* w = watcher(self);
  // Made after the cancel check and held to the end, so a failed proxy still counts as an answer.
  PendingRequests::Answer answer(w->requests_);
  if (!screenSaver) {
    w->log_.info("screen saver not available (" + error + ")");
    return;
  }
  GDBusProxy* proxy = screenSaver.get();
  const int index = std::strcmp(g_dbus_proxy_get_name(proxy), services[0].name) == 0 ? 0 : 1;
  // The proxy follows the name: a screen saver that starts later is still heard.
  w->proxies_[index] = std::move(screenSaver);
  w->signalConnections_[index] = connectSignal(proxy, "g-signal", onSignal, w);
  w->ownerConnections_[index] = connectSignal(proxy, "notify::g-name-owner", onOwner, w);
  // No GetActive call is made for a name already owned at this point; its state is learned from
  // the next ActiveChanged.
  if (!hasNameOwner(proxy)) w->log_.info(std::string(services[index].name) + " not available; listening for it to appear");
}

void ScreenSaverWatcher::onSignal(GDBusProxy* proxy, const char*, const char* signal, GVariant* parameters, gpointer self) {
  // Other signals on the interface, and any ActiveChanged whose arguments are not a single
  // boolean, are ignored.
  if (std::strcmp(signal, "ActiveChanged") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  auto* w = watcher(self);
  gboolean active = FALSE;
  g_variant_get(parameters, "(b)", &active);
  const int index = w->indexOf(proxy);
  // Every signal is reported, even one repeating the held state; only the GetActive answer is
  // compared.
  w->active_[index] = active;
  w->report(index, active);
}

void ScreenSaverWatcher::report(int index, bool active) {
  sink_(active ? SystemConditionEvent::screenIsLocked : SystemConditionEvent::screenIsUnlocked, services[index].eventName);
}

void ScreenSaverWatcher::onOwner(GObject* proxy, GParamSpec*, gpointer self) {
  // A screen saver that (re)started: ask whether it is active now rather than
  // keep what its previous instance last said.
  if (!hasNameOwner(G_DBUS_PROXY(proxy))) return;
  // -1 asks for the default timeout; the reply arrives at onActive, and the call carries the
  // watcher's cancellable.
  g_dbus_proxy_call(G_DBUS_PROXY(proxy), "GetActive", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, watcher(self)->cancellable_.get(), onActive, self);
}

void ScreenSaverWatcher::onActive(GObject* source, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  GVariantPtr reply(finishAsync([source](GAsyncResult* r, GError** e) { return g_dbus_proxy_call_finish(G_DBUS_PROXY(source), r, e); },
                                result, cancelled, error));
  // A failed call or a reply of the wrong shape leaves active_ as it was.
  if (cancelled || !reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(b)"))) return;
  auto* w = watcher(self);
  const int index = w->indexOf(G_DBUS_PROXY(source));
  gboolean active = FALSE;
  g_variant_get(reply.get(), "(b)", &active);
  // For example, a lock heard before a restart followed by a GetActive answer of true sends
  // nothing, while an answer of false sends an unlock.
  if (static_cast<bool>(active) == w->active_[index]) return;
  w->active_[index] = active;
  w->report(index, active);
}

}  // namespace orvelle
