/*
 * Follows our logind session through a chain of asynchronous steps: a manager proxy, then the
 * session path (GetSession with $XDG_SESSION_ID, else GetSessionByPID), then a session proxy whose
 * signals and property changes are connected. Each step counts a request in requests_ before it
 * starts and answers it in its callback, so the owner knows when the chain is done. Sleep and wake
 * come separately, from the LogindSleepSignal subscription made in the constructor. locked_ and
 * sessionActive_ hold the values last reported. The applyX methods report only a difference from
 * them, while the live signal and property handlers report every announcement. When the session's
 * name owner changes, GetAll is called again, with retries.
 */
#include "Playback/Linux/LogindSessionWatcher.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "Platform/DBusProxyReadings.h"

namespace orvelle {

namespace {

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

LogindSessionWatcher* watcher(gpointer self) { return static_cast<LogindSessionWatcher*>(self); }

}  // namespace

LogindSessionWatcher::LogindSessionWatcher(GDBusConnection* systemBus, LogindSleepSignal& sleepSignal, Scheduler& scheduler,
                                           PendingRequests& requests, ConditionEventSink sink)
    : systemBus_(GObjectPtr<GDBusConnection>::retain(systemBus)), scheduler_(scheduler), requests_(requests), sink_(std::move(sink)) {
  // Sleep and wake are wired at once and do not depend on the bus chain below.
  sleepObservation_ = sleepSignal.observe([this](bool sleeping) {
    sink_(sleeping ? SystemConditionEvent::displaysDidSleep : SystemConditionEvent::displaysDidWake,
          "org.freedesktop.login1.Manager.PrepareForSleep");
  });
  requests_.started();
  // The manager is used only for method calls, so its properties are not loaded; logind is not
  // auto-started.
  g_dbus_proxy_new(systemBus_.get(),
                   static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START), nullptr,
                   logindName, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", cancellable_.get(), onManager, this);
}

void LogindSessionWatcher::onManager(GObject*, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  auto manager = GObjectPtr<GDBusProxy>::adopt(finishAsync(g_dbus_proxy_new_finish, result, cancelled, error));
  if (cancelled) return;
  auto* w = watcher(self);
  PendingRequests::Answer answer(w->requests_);
  // The proxy can be created while logind has no owner, and then error is empty, so the
  // parenthesis is added only when there is a message.
  if (!manager || !hasNameOwner(manager.get())) {
    w->log_.info("logind not available" + (error.empty() ? std::string() : " (" + error + ")") +
                 "; screen lock, session and sleep changes from it go unnoticed");
    return;
  }
  w->manager_ = std::move(manager);
  const char* identifier = std::getenv("XDG_SESSION_ID");
  // An empty $XDG_SESSION_ID counts as unset, and the lookup goes by process ID.
  w->findSession(identifier && *identifier);
}

// Records which lookup is running so onSessionPath can fall back once. The caller's Answer is
// still alive here, so the count never touches zero in between.
void LogindSessionWatcher::findSession(bool byIdentifier) {
  triedByIdentifier_ = byIdentifier;
  requests_.started();
  if (byIdentifier) {
    g_dbus_proxy_call(manager_.get(), "GetSession", g_variant_new("(s)", std::getenv("XDG_SESSION_ID")), G_DBUS_CALL_FLAGS_NONE, -1,
                      cancellable_.get(), onSessionPath, this);
  } else {
    g_dbus_proxy_call(manager_.get(), "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())), G_DBUS_CALL_FLAGS_NONE, -1,
                      cancellable_.get(), onSessionPath, this);
  }
}

void LogindSessionWatcher::onSessionPath(GObject* source, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  GVariantPtr reply(finishAsync([source](GAsyncResult* r, GError** e) { return g_dbus_proxy_call_finish(G_DBUS_PROXY(source), r, e); },
                                result, cancelled, error));
  if (cancelled) return;
  auto* w = watcher(self);
  PendingRequests::Answer answer(w->requests_);
  // A failed lookup, or a reply that is not one object path, leads to a single retry by process
  // ID. The second failure is logged with its own error, since triedByIdentifier_ is false by
  // then.
  if (!reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(o)"))) {
    if (w->triedByIdentifier_) {
      w->findSession(false);
      return;
    }
    w->log_.info("no logind session for this process (" + error + "); screen lock and session changes from logind go unnoticed");
    return;
  }
  const char* path = nullptr;
  // path points into reply, which lives until this function returns.
  g_variant_get(reply.get(), "(&o)", &path);
  w->log_.debug(std::string("watching login session ") + path);
  // Unlike the manager, the session proxy loads its properties, so onSession can read LockedHint
  // from its cache.
  w->requests_.started();
  g_dbus_proxy_new(w->systemBus_.get(), G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, logindName, path, sessionInterface,
                   w->cancellable_.get(), onSession, w);
}

void LogindSessionWatcher::onSession(GObject*, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  auto session = GObjectPtr<GDBusProxy>::adopt(finishAsync(g_dbus_proxy_new_finish, result, cancelled, error));
  if (cancelled) return;
  auto* w = watcher(self);
  PendingRequests::Answer answer(w->requests_);
  if (!session) {
    w->log_.info("logind session not available (" + error + "); screen lock and session changes from logind go unnoticed");
    return;
  }
  // The connections are kept in members declared after session_, so they end before the proxy.
  GDBusProxy* proxy = session.get();
  w->session_ = std::move(session);
  w->sessionSignalConnection_ = connectSignal(proxy, "g-signal", onSessionSignal, w);
  w->sessionPropertiesConnection_ = connectSignal(proxy, "g-properties-changed", onSessionProperties, w);
  w->sessionOwnerConnection_ = connectSignal(proxy, "notify::g-name-owner", onSessionOwner, w);
  // The session-lock reading, now known: reported only when it differs from the unknown (unlocked) start.
  if (cachedBoolean(proxy, "LockedHint").value_or(false)) w->applyLockedHint(true);
}

// Reports a difference only. From locked_ false, a true reading sends screenIsLocked; a second
// true, or a false after that, reports nothing new beyond the one change.
void LogindSessionWatcher::applyLockedHint(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  sink_(locked ? SystemConditionEvent::screenIsLocked : SystemConditionEvent::screenIsUnlocked, "org.freedesktop.login1.Session.LockedHint");
}

void LogindSessionWatcher::applyActive(bool active) {
  if (active == sessionActive_) return;
  sessionActive_ = active;
  sink_(active ? SystemConditionEvent::sessionDidBecomeActive : SystemConditionEvent::sessionDidResignActive,
        "org.freedesktop.login1.Session.Active");
}

// Lock and Unlock are reported each time they arrive, without comparison, and still update locked_
// so that a later refresh compares against them.
void LogindSessionWatcher::onSessionSignal(GDBusProxy*, const char*, const char* signal, GVariant*, gpointer self) {
  auto* w = watcher(self);
  const std::string_view name(signal);
  if (name == "Lock") {
    w->locked_ = true;
    w->sink_(SystemConditionEvent::screenIsLocked, "org.freedesktop.login1.Session.Lock");
  }
  if (name == "Unlock") {
    w->locked_ = false;
    w->sink_(SystemConditionEvent::screenIsUnlocked, "org.freedesktop.login1.Session.Unlock");
  }
}

void LogindSessionWatcher::onSessionProperties(GDBusProxy*, GVariant* changed, const char* const*, gpointer self) {
  auto* w = watcher(self);
  // Every announcement counts, also one that repeats the value.
  if (auto locked = changedValue(changed, "LockedHint", G_VARIANT_TYPE_BOOLEAN)) {
    w->locked_ = g_variant_get_boolean(locked.get());
    w->sink_(w->locked_ ? SystemConditionEvent::screenIsLocked : SystemConditionEvent::screenIsUnlocked,
             "org.freedesktop.login1.Session.LockedHint");
  }
  if (auto active = changedValue(changed, "Active", G_VARIANT_TYPE_BOOLEAN)) {
    w->sessionActive_ = g_variant_get_boolean(active.get());
    w->sink_(w->sessionActive_ ? SystemConditionEvent::sessionDidBecomeActive : SystemConditionEvent::sessionDidResignActive,
             "org.freedesktop.login1.Session.Active");
  }
}

void LogindSessionWatcher::onSessionOwner(GObject*, GParamSpec*, gpointer self) {
  // logind restarted: what it says now may differ from what we last heard
  // (it may have come back unlocked), so ask it again.
  auto* w = watcher(self);
  // With no session proxy, or no owner (logind gone), there is nothing to read until a later owner
  // change.
  if (!w->session_ || !hasNameOwner(w->session_.get())) return;
  w->log_.debug("logind has a new owner; reading the login session again");
  // Each new owner gets the full refreshAttempts retries.
  w->refreshAttemptsMade_ = 0;
  w->refreshSession();
}

void LogindSessionWatcher::refreshSession() {
  // Any retry still scheduled is dropped, so the refreshes do not pile up.
  refreshRetry_.reset();
  // The properties are read afresh from logind. GDBus fails the call if the reply is not (a{sv}).
  g_dbus_connection_call(systemBus_.get(), logindName, g_dbus_proxy_get_object_path(session_.get()), "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", sessionInterface), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         onSessionRefreshed, this);
}

// Refreshes are not counted in requests_, so they never hold back settling.
void LogindSessionWatcher::onSessionRefreshed(GObject* source, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  std::string error;
  GVariantPtr reply(finishAsync(
      [source](GAsyncResult* r, GError** e) { return g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), r, e); }, result, cancelled,
      error));
  if (cancelled) return;
  auto* w = watcher(self);
  if (!reply) {
    // A restarted logind may not have brought its sessions back yet.
    if (++w->refreshAttemptsMade_ <= refreshAttempts) {
      w->log_.debug("login session not readable yet (" + error + "); trying again");
      w->refreshRetry_ = w->scheduler_.scheduleAfter(refreshDelay, SchedulerClock::monotonic, [w] { w->refreshSession(); });
    }
    return;
  }
  // Child 0 of the (a{sv}) reply is the property dictionary.
  GVariantPtr properties(g_variant_get_child_value(reply.get(), 0));
  // Only differences from the last report are sent. If logind comes back locked after we last
  // reported unlocked, screenIsLocked is sent.
  if (auto locked = changedValue(properties.get(), "LockedHint", G_VARIANT_TYPE_BOOLEAN)) w->applyLockedHint(g_variant_get_boolean(locked.get()));
  if (auto active = changedValue(properties.get(), "Active", G_VARIANT_TYPE_BOOLEAN)) w->applyActive(g_variant_get_boolean(active.get()));
}

}  // namespace orvelle
