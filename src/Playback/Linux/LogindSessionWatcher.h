#pragma once

#include <gio/gio.h>

#include <string>

#include "Foundation/Log.h"
#include "Foundation/Scheduler.h"
#include "Foundation/Subscription.h"
#include "Platform/GLibHandles.h"
#include "Platform/LogindSleepSignal.h"
#include "Playback/Linux/ConditionEventSink.h"
#include "Playback/Linux/PendingRequests.h"

namespace orvelle {

// Our logind session on the system bus: screen locked (LockedHint, the Lock
// and Unlock signals), session active (Active), and the displays' sleep and
// wake (PrepareForSleep, heard through the shared LogindSleepSignal). The
// session is $XDG_SESSION_ID, else the one of this process. When logind gets
// a new owner (restarted), the session is read again and any difference
// reported; a logind that has not brought its sessions back yet is asked
// again a few times.
class LogindSessionWatcher {
 public:
  static constexpr int refreshAttempts = 5;
  static constexpr Duration refreshDelay = std::chrono::seconds(1);

  LogindSessionWatcher(GDBusConnection* systemBus, LogindSleepSignal& sleepSignal, Scheduler& scheduler, PendingRequests& requests,
                       ConditionEventSink sink);
  LogindSessionWatcher(const LogindSessionWatcher&) = delete;
  LogindSessionWatcher& operator=(const LogindSessionWatcher&) = delete;

  [[nodiscard]] bool screenLocked() const { return locked_; }

 private:
  void findSession(bool byIdentifier);
  void refreshSession();
  static void onManager(GObject*, GAsyncResult* result, gpointer self);
  static void onSessionPath(GObject* source, GAsyncResult* result, gpointer self);
  static void onSession(GObject*, GAsyncResult* result, gpointer self);
  static void onSessionSignal(GDBusProxy*, const char* sender, const char* signal, GVariant* parameters, gpointer self);
  static void onSessionProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self);
  static void onSessionOwner(GObject*, GParamSpec*, gpointer self);
  static void onSessionRefreshed(GObject* source, GAsyncResult* result, gpointer self);
  void applyLockedHint(bool locked);
  void applyActive(bool active);

  GObjectPtr<GDBusConnection> systemBus_;
  Scheduler& scheduler_;
  PendingRequests& requests_;
  ConditionEventSink sink_;
  bool triedByIdentifier_ = false;
  // The lock state last reported, from LockedHint or the Lock and Unlock
  // signals alike: a reading after a restart is compared with it.
  bool locked_ = false;
  bool sessionActive_ = true;
  int refreshAttemptsMade_ = 0;
  Logger log_{LogCategory::playbackpolicy};

  GObjectPtr<GDBusProxy> manager_;
  GObjectPtr<GDBusProxy> session_;
  // Last, so they end first.
  ScheduledTaskHandle refreshRetry_;
  Subscription sleepObservation_;
  SignalConnection sessionSignalConnection_;
  SignalConnection sessionPropertiesConnection_;
  SignalConnection sessionOwnerConnection_;
  CancellableOwner cancellable_;
};

}  // namespace orvelle
