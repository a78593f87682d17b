#include "Playback/Linux/LinuxSystemConditionEvents.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

// Xlib last: its macros (None, Bool, Status) clash with everything else.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace orvelle {

namespace {

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* upowerName = "org.freedesktop.UPower";
constexpr const char* hotReason = "high-operating-temperature";
constexpr const char* powerSaverProfile = "power-saver";

// The two names power-profiles-daemon has gone by; either may be there.
struct ServiceAddress {
  const char* name;
  const char* path;
  const char* interface;
};
constexpr ServiceAddress powerProfilesServices[2] = {
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles", "org.freedesktop.UPower.PowerProfiles"},
};
constexpr ServiceAddress screenSaverServices[2] = {
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
};
constexpr const char* screenSaverEventNames[2] = {"org.gnome.ScreenSaver.ActiveChanged", "org.freedesktop.ScreenSaver.ActiveChanged"};

// Finishes an async call; none when it failed. A cancelled call means the
// object that started it is gone: `cancelled` tells the caller not to touch it.
template <class Finish>
auto finish(Finish&& finishCall, GAsyncResult* result, bool& cancelled, std::string& error) {
  GError* failure = nullptr;
  auto value = finishCall(result, &failure);
  cancelled = failure && g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (failure) {
    error = failure->message;
    g_error_free(failure);
  }
  return value;
}

bool hasOwner(GDBusProxy* proxy) {
  GCharPtr owner(g_dbus_proxy_get_name_owner(proxy));
  return owner != nullptr;
}

std::optional<bool> cachedBoolean(GDBusProxy* proxy, const char* property) {
  GVariantPtr value(g_dbus_proxy_get_cached_property(proxy, property));
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
  return g_variant_get_boolean(value.get()) != FALSE;
}

// The value of `property` in a PropertiesChanged dictionary, if of `type`.
GVariantPtr changedValue(GVariant* changed, const char* property, const GVariantType* type) {
  if (!changed) return nullptr;
  GVariantPtr value(g_variant_lookup_value(changed, property, type));
  return value;
}

// Whether a PropertiesChanged signal names `property`: a new value of `type`, or invalidated.
bool propertyChanged(GVariant* changed, const char* const* invalidated, const char* property, const GVariantType* type) {
  if (changedValue(changed, property, type)) return true;
  for (auto* name = invalidated; name && *name; ++name) {
    if (std::strcmp(*name, property) == 0) return true;
  }
  return false;
}

bool mentionsHotReason(std::string_view degraded) {
  // A comma-separated list of reasons.
  std::size_t start = 0;
  while (start <= degraded.size()) {
    std::size_t end = degraded.find(',', start);
    if (end == std::string_view::npos) end = degraded.size();
    std::string_view reason = degraded.substr(start, end - start);
    while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    while (!reason.empty() && reason.back() == ' ') reason.remove_suffix(1);
    if (reason == hotReason) return true;
    start = end + 1;
  }
  return false;
}

LinuxSystemConditionEvents* owner(gpointer self) { return static_cast<LinuxSystemConditionEvents*>(self); }

}  // namespace

LinuxSystemConditionEvents::LinuxSystemConditionEvents(Scheduler& scheduler) : LinuxSystemConditionEvents(scheduler, Options{}) {}

LinuxSystemConditionEvents::LinuxSystemConditionEvents(Scheduler& scheduler, Options options)
    : scheduler_(scheduler), options_(std::move(options)), thermalZones_(options_.thermalRoot) {}

LinuxSystemConditionEvents::~LinuxSystemConditionEvents() {
  displayPowerPoll_.reset();
  thermalPoll_.reset();
  if (x11Display_) XCloseDisplay(x11Display_);
}

ThermalState LinuxSystemConditionEvents::thermalState() const {
  if (!thermalZonesRead_) {
    thermalZonesRead_ = true;
    sysfsThermalState_ = thermalZones_.read();
    if (!thermalZones_.hasZones()) {
      log_.info("no thermal zones with trip points under " + thermalZones_.root() + "; the thermal state comes from power-profiles-daemon alone");
    }
  }
  const ThermalState degraded = performanceDegraded_ ? ThermalState::serious : ThermalState::nominal;
  return std::max(degraded, sysfsThermalState_);
}

void LinuxSystemConditionEvents::learnInitialReadings(std::function<void()> ready) {
  initialReadingsReady_ = std::move(ready);
  start();
  initialReadingsWait_ = scheduler_.scheduleAfter(initialReadingsTimeout, SchedulerClock::monotonic, [this] {
    log_.info("system services did not all answer in time; starting with the readings known so far");
    auto ready = std::exchange(initialReadingsReady_, nullptr);
    if (ready) ready();
  });
  checkSettled();
}

void LinuxSystemConditionEvents::checkSettled() {
  if (!initialReadingsReady_ || !settled()) return;
  initialReadingsWait_.reset();
  auto ready = std::exchange(initialReadingsReady_, nullptr);
  ready();
}

void LinuxSystemConditionEvents::observe(EventHandler handler) {
  handler_ = std::move(handler);
  start();
}

void LinuxSystemConditionEvents::watchPowerSource(std::function<void()> changed, std::function<void()> unavailable) {
  powerSourceChanged_ = std::move(changed);
  powerSourceUnavailable_ = std::move(unavailable);
  start();
  if (systemBusFailed_) reportPowerSourceUnavailable();
}

void LinuxSystemConditionEvents::start() {
  if (started_) return;
  started_ = true;

  (void)thermalState();
  if (thermalZones_.hasZones()) {
    thermalPoll_ = scheduler_.scheduleRepeating(pollInterval, std::chrono::seconds(5), [this] { pollThermalZones(); });
  }
  startDisplayPowerPolling();

  pendingAnswers_ += 2;
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_.get(), onSystemBus, this);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), onSessionBus, this);
}

void LinuxSystemConditionEvents::deliver(SystemConditionEvent event, const char* eventName) {
  if (handler_) handler_(event, eventName);
}

void LinuxSystemConditionEvents::reportPowerSourceUnavailable() {
  if (powerSourceUnavailableReported_ || !powerSourceUnavailable_) return;
  powerSourceUnavailableReported_ = true;
  powerSourceUnavailable_();
}

void LinuxSystemConditionEvents::createProxy(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                                             GDBusProxyFlags flags, GAsyncReadyCallback callback) {
  ++pendingAnswers_;
  g_dbus_proxy_new(bus, static_cast<GDBusProxyFlags>(flags | G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START), nullptr, name, path, interface,
                   cancellable_.get(), callback, this);
}

template <class T>
LinuxSystemConditionEvents::Answer<T> LinuxSystemConditionEvents::finishRequest(T* (*finishCall)(GAsyncResult*, GError**),
                                                                                GAsyncResult* result, gpointer self, const char* service,
                                                                                const char* consequence) {
  bool cancelled = false;
  Answer<T> answer;
  answer.value = GObjectPtr<T>::adopt(finish(finishCall, result, cancelled, answer.error));
  if (cancelled) return answer;
  answer.events = owner(self);
  --answer.events->pendingAnswers_;
  if (!answer.value && service) answer.events->log_.info(std::string(service) + " not available (" + answer.error + ")" + consequence);
  return answer;
}

// ---- System bus ----

void LinuxSystemConditionEvents::onSystemBus(GObject*, GAsyncResult* result, gpointer self) {
  auto [events, connection, error] = finishRequest(g_bus_get_finish, result, self, nullptr);
  if (!events) return;
  if (!connection) {
    events->systemBusFailed_ = true;
    events->log_.info("system bus not available (" + error + "); logind, UPower and power-profiles-daemon conditions keep their defaults");
    events->reportPowerSourceUnavailable();
    return;
  }
  GDBusConnection* bus = connection.get();
  events->systemBus_ = std::move(connection);
  events->createProxy(bus, logindName, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES,
                      onLogindManager);
  events->createProxy(bus, upowerName, "/org/freedesktop/UPower", "org.freedesktop.UPower", G_DBUS_PROXY_FLAGS_NONE, onUPower);
  for (const auto& service : powerProfilesServices) {
    events->createProxy(bus, service.name, service.path, service.interface, G_DBUS_PROXY_FLAGS_NONE, onPowerProfiles);
  }
}

void LinuxSystemConditionEvents::onLogindManager(GObject*, GAsyncResult* result, gpointer self) {
  auto [events, manager, error] = finishRequest(g_dbus_proxy_new_finish, result, self, nullptr);
  if (!events) return;
  if (!manager || !hasOwner(manager.get())) {
    events->log_.info("logind not available" + (error.empty() ? std::string() : " (" + error + ")") +
                      "; screen lock, session and sleep changes from it go unnoticed");
    return;
  }
  events->logindManager_ = std::move(manager);
  events->managerSignalConnection_ = connectSignal(events->logindManager_.get(), "g-signal", onLogindSignal, events);
  const char* identifier = std::getenv("XDG_SESSION_ID");
  events->findSession(identifier && *identifier);
}

void LinuxSystemConditionEvents::findSession(bool byIdentifier) {
  triedSessionByIdentifier_ = byIdentifier;
  ++pendingAnswers_;
  if (byIdentifier) {
    g_dbus_proxy_call(logindManager_.get(), "GetSession", g_variant_new("(s)", std::getenv("XDG_SESSION_ID")), G_DBUS_CALL_FLAGS_NONE, -1,
                      cancellable_.get(), onSessionPath, this);
  } else {
    g_dbus_proxy_call(logindManager_.get(), "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())),
                      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), onSessionPath, this);
  }
}

void LinuxSystemConditionEvents::onSessionPath(GObject* source, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  GVariantPtr reply(finish([source](GAsyncResult* r, GError** e) { return g_dbus_proxy_call_finish(G_DBUS_PROXY(source), r, e); }, result,
                           cancelled, error));
  if (cancelled) return;
  auto* events = owner(self);
  --events->pendingAnswers_;
  // Checked once this answer has been handled (and maybe led to the next request).
  struct SettleCheck {
    LinuxSystemConditionEvents* events;
    ~SettleCheck() { events->checkSettled(); }
  } settleCheck{events};
  if (!reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(o)"))) {
    if (events->triedSessionByIdentifier_) {
      events->findSession(false);
      return;
    }
    events->log_.info("no logind session for this process (" + error + "); screen lock and session changes from logind go unnoticed");
    return;
  }
  const char* path = nullptr;
  g_variant_get(reply.get(), "(&o)", &path);
  events->log_.debug(std::string("watching login session ") + path);
  events->createProxy(events->systemBus_.get(), logindName, path, "org.freedesktop.login1.Session", G_DBUS_PROXY_FLAGS_NONE, onSession);
}

void LinuxSystemConditionEvents::onSession(GObject*, GAsyncResult* result, gpointer self) {
  auto [events, session, error] =
      finishRequest(g_dbus_proxy_new_finish, result, self, "logind session", "; screen lock and session changes from logind go unnoticed");
  if (!events || !session) return;
  GDBusProxy* proxy = session.get();
  events->logindSession_ = std::move(session);
  events->sessionSignalConnection_ = connectSignal(proxy, "g-signal", onLogindSignal, events);
  events->sessionPropertiesConnection_ = connectSignal(proxy, "g-properties-changed", onSessionProperties, events);
  events->sessionOwnerConnection_ = connectSignal(proxy, "notify::g-name-owner", onSessionOwner, events);
  // The session-lock reading, now known: reported only when it differs from the unknown (unlocked) start.
  if (cachedBoolean(proxy, "LockedHint").value_or(false) && !events->lockedHint_) {
    events->lockedHint_ = true;
    events->deliver(SystemConditionEvent::screenIsLocked, "org.freedesktop.login1.Session.LockedHint");
  }
}

void LinuxSystemConditionEvents::onSessionOwner(GObject*, GParamSpec*, gpointer self) {
  // logind restarted: what it says now may differ from what we last heard
  // (it may have come back unlocked), so ask it again.
  auto* events = owner(self);
  if (!events->logindSession_ || !hasOwner(events->logindSession_.get())) return;
  events->log_.debug("logind has a new owner; reading the login session again");
  events->sessionRefreshAttempts_ = 0;
  events->refreshSession();
}

void LinuxSystemConditionEvents::refreshSession() {
  sessionRefreshRetry_.reset();
  g_dbus_connection_call(systemBus_.get(), logindName, g_dbus_proxy_get_object_path(logindSession_.get()), "org.freedesktop.DBus.Properties",
                         "GetAll", g_variant_new("(s)", "org.freedesktop.login1.Session"), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, -1,
                         cancellable_.get(), onSessionRefreshed, this);
}

void LinuxSystemConditionEvents::onSessionRefreshed(GObject* source, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  GVariantPtr reply(finish([source](GAsyncResult* r, GError** e) { return g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), r, e); },
                           result, cancelled, error));
  if (cancelled) return;
  auto* events = owner(self);
  if (!reply) {
    // A restarted logind may not have brought its sessions back yet.
    if (++events->sessionRefreshAttempts_ <= sessionRefreshAttempts) {
      events->log_.debug("login session not readable yet (" + error + "); trying again");
      events->sessionRefreshRetry_ =
          events->scheduler_.scheduleAfter(sessionRefreshDelay, SchedulerClock::monotonic, [events] { events->refreshSession(); });
    }
    return;
  }
  GVariantPtr properties(g_variant_get_child_value(reply.get(), 0));
  if (auto locked = changedValue(properties.get(), "LockedHint", G_VARIANT_TYPE_BOOLEAN)) {
    const bool value = g_variant_get_boolean(locked.get());
    if (value != events->lockedHint_) {
      events->lockedHint_ = value;
      events->deliver(value ? SystemConditionEvent::screenIsLocked : SystemConditionEvent::screenIsUnlocked,
                      "org.freedesktop.login1.Session.LockedHint");
    }
  }
  if (auto active = changedValue(properties.get(), "Active", G_VARIANT_TYPE_BOOLEAN)) {
    const bool value = g_variant_get_boolean(active.get());
    if (value != events->sessionActive_) {
      events->sessionActive_ = value;
      events->deliver(value ? SystemConditionEvent::sessionDidBecomeActive : SystemConditionEvent::sessionDidResignActive,
                      "org.freedesktop.login1.Session.Active");
    }
  }
}

void LinuxSystemConditionEvents::onLogindSignal(GDBusProxy* proxy, const char*, const char* signal, GVariant* parameters, gpointer self) {
  auto* events = owner(self);
  const std::string_view name(signal);
  if (proxy == events->logindManager_.get()) {
    if (name == "PrepareForSleep" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      gboolean sleeping = FALSE;
      g_variant_get(parameters, "(b)", &sleeping);
      events->deliver(sleeping ? SystemConditionEvent::displaysDidSleep : SystemConditionEvent::displaysDidWake,
                      "org.freedesktop.login1.Manager.PrepareForSleep");
    }
    return;
  }
  if (name == "Lock") events->deliver(SystemConditionEvent::screenIsLocked, "org.freedesktop.login1.Session.Lock");
  if (name == "Unlock") events->deliver(SystemConditionEvent::screenIsUnlocked, "org.freedesktop.login1.Session.Unlock");
}

void LinuxSystemConditionEvents::onSessionProperties(GDBusProxy*, GVariant* changed, const char* const*, gpointer self) {
  auto* events = owner(self);
  if (auto locked = changedValue(changed, "LockedHint", G_VARIANT_TYPE_BOOLEAN)) {
    events->lockedHint_ = g_variant_get_boolean(locked.get());
    events->deliver(events->lockedHint_ ? SystemConditionEvent::screenIsLocked : SystemConditionEvent::screenIsUnlocked,
                    "org.freedesktop.login1.Session.LockedHint");
  }
  if (auto active = changedValue(changed, "Active", G_VARIANT_TYPE_BOOLEAN)) {
    events->sessionActive_ = g_variant_get_boolean(active.get());
    events->deliver(events->sessionActive_ ? SystemConditionEvent::sessionDidBecomeActive
                                                        : SystemConditionEvent::sessionDidResignActive,
                    "org.freedesktop.login1.Session.Active");
  }
}

void LinuxSystemConditionEvents::onUPower(GObject*, GAsyncResult* result, gpointer self) {
  auto [events, upower, error] = finishRequest(g_dbus_proxy_new_finish, result, self, "UPower");
  if (!events) return;
  if (!upower) {
    events->reportPowerSourceUnavailable();
    return;
  }
  GDBusProxy* proxy = upower.get();
  events->upower_ = std::move(upower);
  events->upowerPropertiesConnection_ = connectSignal(proxy, "g-properties-changed", onUPowerProperties, events);
  events->upowerOwnerConnection_ = connectSignal(proxy, "notify::g-name-owner", onUPowerOwner, events);
  if (!hasOwner(proxy)) {
    events->log_.info("UPower not available; the power source counts as mains until it appears");
    return;
  }
  events->readOnBattery();
}

void LinuxSystemConditionEvents::readOnBattery() {
  onBattery_ = upower_ && hasOwner(upower_.get()) && cachedBoolean(upower_.get(), "OnBattery").value_or(false);
  if (powerSourceChanged_) powerSourceChanged_();
}

void LinuxSystemConditionEvents::onUPowerProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self) {
  if (propertyChanged(changed, invalidated, "OnBattery", G_VARIANT_TYPE_BOOLEAN)) owner(self)->readOnBattery();
}

void LinuxSystemConditionEvents::onUPowerOwner(GObject*, GParamSpec*, gpointer self) { owner(self)->readOnBattery(); }

void LinuxSystemConditionEvents::onPowerProfiles(GObject*, GAsyncResult* result, gpointer self) {
  // Either name may be missing; whether any is there is told once both have answered.
  auto [events, adopted, error] = finishRequest(g_dbus_proxy_new_finish, result, self, nullptr);
  if (!events) return;
  if (adopted) {
    GDBusProxy* proxy = adopted.get();
    const int index = std::strcmp(g_dbus_proxy_get_name(proxy), powerProfilesServices[0].name) == 0 ? 0 : 1;
    events->powerProfilesSeen_ = events->powerProfilesSeen_ || hasOwner(proxy);
    events->powerProfilesConnections_[index] = connectSignal(proxy, "g-properties-changed", onPowerProfilesProperties, events);
    events->powerProfilesOwnerConnections_[index] = connectSignal(proxy, "notify::g-name-owner", onPowerProfilesOwner, events);
    events->powerProfiles_[index] = std::move(adopted);
  }
  if (++events->powerProfilesAnswers_ < 2) return;
  if (!events->powerProfilesSeen_) {
    events->log_.info("power-profiles-daemon not available; Low Power Mode and its thermal report keep their defaults");
    return;
  }
  events->rereadPowerProfiles("net.hadess.PowerProfiles");
}

void LinuxSystemConditionEvents::rereadPowerProfiles(const char* eventPrefix) {
  const bool powerSaver = readPowerSaver();
  if (powerSaver != powerSaverEnabled_) {
    powerSaverEnabled_ = powerSaver;
    deliver(SystemConditionEvent::powerStateDidChange, (std::string(eventPrefix) + ".ActiveProfile").c_str());
  }
  const bool degraded = readPerformanceDegraded();
  if (degraded != performanceDegraded_) {
    performanceDegraded_ = degraded;
    deliver(SystemConditionEvent::thermalStateDidChange, (std::string(eventPrefix) + ".PerformanceDegraded").c_str());
  }
}

void LinuxSystemConditionEvents::onPowerProfilesOwner(GObject* proxy, GParamSpec*, gpointer self) {
  owner(self)->rereadPowerProfiles(g_dbus_proxy_get_interface_name(G_DBUS_PROXY(proxy)));
}

bool LinuxSystemConditionEvents::readPowerSaver() const {
  for (const auto& proxy : powerProfiles_) {
    if (!proxy || !hasOwner(proxy.get())) continue;
    GVariantPtr value(g_dbus_proxy_get_cached_property(proxy.get(), "ActiveProfile"));
    if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) &&
        std::string_view(g_variant_get_string(value.get(), nullptr)) == powerSaverProfile) {
      return true;
    }
  }
  return false;
}

bool LinuxSystemConditionEvents::readPerformanceDegraded() const {
  for (const auto& proxy : powerProfiles_) {
    if (!proxy || !hasOwner(proxy.get())) continue;
    GVariantPtr value(g_dbus_proxy_get_cached_property(proxy.get(), "PerformanceDegraded"));
    if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) && mentionsHotReason(g_variant_get_string(value.get(), nullptr))) {
      return true;
    }
  }
  return false;
}

void LinuxSystemConditionEvents::onPowerProfilesProperties(GDBusProxy* proxy, GVariant* changed, const char* const* invalidated, gpointer self) {
  auto* events = owner(self);
  const std::string interface = g_dbus_proxy_get_interface_name(proxy);
  if (propertyChanged(changed, invalidated, "ActiveProfile", G_VARIANT_TYPE_STRING)) {
    events->powerSaverEnabled_ = events->readPowerSaver();
    events->deliver(SystemConditionEvent::powerStateDidChange, (interface + ".ActiveProfile").c_str());
  }
  if (propertyChanged(changed, invalidated, "PerformanceDegraded", G_VARIANT_TYPE_STRING)) {
    events->performanceDegraded_ = events->readPerformanceDegraded();
    events->deliver(SystemConditionEvent::thermalStateDidChange, (interface + ".PerformanceDegraded").c_str());
  }
}

// ---- Session bus ----

void LinuxSystemConditionEvents::onSessionBus(GObject*, GAsyncResult* result, gpointer self) {
  auto [events, connection, error] =
      finishRequest(g_bus_get_finish, result, self, "session bus", "; screen saver and display power changes from it go unnoticed");
  if (!events || !connection) return;
  GDBusConnection* bus = connection.get();
  events->sessionBus_ = std::move(connection);
  for (const auto& service : screenSaverServices) {
    events->createProxy(bus, service.name, service.path, service.interface, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, onScreenSaver);
  }
  events->createProxy(bus, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
                      G_DBUS_PROXY_FLAGS_NONE, onDisplayConfig);
}

void LinuxSystemConditionEvents::onScreenSaver(GObject*, GAsyncResult* result, gpointer self) {
  auto [events, screenSaver, error] = finishRequest(g_dbus_proxy_new_finish, result, self, "screen saver");
  if (!events || !screenSaver) return;
  GDBusProxy* proxy = screenSaver.get();
  const int index = std::strcmp(g_dbus_proxy_get_name(proxy), screenSaverServices[0].name) == 0 ? 0 : 1;
  // The proxy follows the name: a screen saver that starts later is still heard.
  events->screenSavers_[index] = std::move(screenSaver);
  events->screenSaverConnections_[index] = connectSignal(proxy, "g-signal", onScreenSaverSignal, events);
  events->screenSaverOwnerConnections_[index] = connectSignal(proxy, "notify::g-name-owner", onScreenSaverOwner, events);
  if (!hasOwner(proxy)) events->log_.info(std::string(screenSaverServices[index].name) + " not available; listening for it to appear");
}

void LinuxSystemConditionEvents::onScreenSaverOwner(GObject* proxy, GParamSpec*, gpointer self) {
  // A screen saver that (re)started: ask whether it is active now rather than
  // keep what its previous instance last said.
  if (!hasOwner(G_DBUS_PROXY(proxy))) return;
  g_dbus_proxy_call(G_DBUS_PROXY(proxy), "GetActive", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, owner(self)->cancellable_.get(),
                    onScreenSaverActive, self);
}

void LinuxSystemConditionEvents::onScreenSaverActive(GObject* source, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  GVariantPtr reply(finish([source](GAsyncResult* r, GError** e) { return g_dbus_proxy_call_finish(G_DBUS_PROXY(source), r, e); }, result,
                           cancelled, error));
  if (cancelled || !reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(b)"))) return;
  auto* events = owner(self);
  const int index = G_DBUS_PROXY(source) == events->screenSavers_[0].get() ? 0 : 1;
  gboolean active = FALSE;
  g_variant_get(reply.get(), "(b)", &active);
  if (static_cast<bool>(active) == events->screenSaverActive_[index]) return;
  events->screenSaverActive_[index] = active;
  events->deliver(active ? SystemConditionEvent::screenIsLocked : SystemConditionEvent::screenIsUnlocked, screenSaverEventNames[index]);
}

void LinuxSystemConditionEvents::onScreenSaverSignal(GDBusProxy* proxy, const char*, const char* signal, GVariant* parameters, gpointer self) {
  if (std::strcmp(signal, "ActiveChanged") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  auto* events = owner(self);
  gboolean active = FALSE;
  g_variant_get(parameters, "(b)", &active);
  const int index = proxy == events->screenSavers_[0].get() ? 0 : 1;
  events->screenSaverActive_[index] = active;
  events->deliver(active ? SystemConditionEvent::screenIsLocked : SystemConditionEvent::screenIsUnlocked, screenSaverEventNames[index]);
}

void LinuxSystemConditionEvents::onDisplayConfig(GObject*, GAsyncResult* result, gpointer self) {
  auto [events, displayConfig, error] = finishRequest(g_dbus_proxy_new_finish, result, self, "GNOME display configuration");
  if (!events || !displayConfig) return;
  GDBusProxy* proxy = displayConfig.get();
  events->displayConfig_ = std::move(displayConfig);
  events->displayConfigConnection_ = connectSignal(proxy, "g-properties-changed", onDisplayConfigProperties, events);
  if (!hasOwner(proxy)) events->log_.info("org.gnome.Mutter.DisplayConfig not available; listening for it to appear");
}

void LinuxSystemConditionEvents::onDisplayConfigProperties(GDBusProxy*, GVariant* changed, const char* const*, gpointer self) {
  auto mode = changedValue(changed, "PowerSaveMode", G_VARIANT_TYPE_INT32);
  if (!mode) return;
  // 0 on; 1 standby, 2 suspend, 3 off; -1 unknown.
  const gint32 value = g_variant_get_int32(mode.get());
  if (value < 0 || value > 3) return;
  owner(self)->deliver(value == 0 ? SystemConditionEvent::displaysDidWake : SystemConditionEvent::displaysDidSleep,
                       "org.gnome.Mutter.DisplayConfig.PowerSaveMode");
}

// ---- Local sources ----

void LinuxSystemConditionEvents::pollThermalZones() {
  const ThermalState state = thermalZones_.read();
  if (state == sysfsThermalState_) return;
  sysfsThermalState_ = state;
  deliver(SystemConditionEvent::thermalStateDidChange, "thermal zone trip point");
}

void LinuxSystemConditionEvents::startDisplayPowerPolling() {
  if (!options_.watchX11DisplayPower) return;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* sessionType = std::getenv("XDG_SESSION_TYPE");
  // Under Wayland, an X display is XWayland, whose DPMS says nothing about the screens.
  if (!display || !*display || (wayland && *wayland) || (sessionType && std::strcmp(sessionType, "wayland") == 0)) return;
  x11Display_ = XOpenDisplay(display);
  int eventBase = 0;
  int errorBase = 0;
  if (!x11Display_ || !DPMSQueryExtension(x11Display_, &eventBase, &errorBase) || !DPMSCapable(x11Display_)) {
    log_.info(std::string("X11 DPMS not available on ") + display + "; display sleep from it goes unnoticed");
    if (x11Display_) XCloseDisplay(x11Display_);
    x11Display_ = nullptr;
    return;
  }
  // Like the other display sources, only a change counts: the state now is the baseline.
  displayPowerAsleep_ = readDisplayPowerAsleep();
  displayPowerPoll_ = scheduler_.scheduleRepeating(pollInterval, std::chrono::seconds(5), [this] { pollDisplayPower(); });
}

bool LinuxSystemConditionEvents::readDisplayPowerAsleep() const {
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  if (!x11Display_ || !DPMSInfo(x11Display_, &level, &enabled) || !enabled) return false;
  return level == DPMSModeStandby || level == DPMSModeSuspend || level == DPMSModeOff;
}

void LinuxSystemConditionEvents::pollDisplayPower() {
  const bool asleep = readDisplayPowerAsleep();
  if (asleep == displayPowerAsleep_) return;
  displayPowerAsleep_ = asleep;
  deliver(asleep ? SystemConditionEvent::displaysDidSleep : SystemConditionEvent::displaysDidWake, "X11 DPMS");
}

}  // namespace orvelle
