#pragma once

#include <gio/gio.h>

#include <functional>

#include "Foundation/ObserverList.h"
#include "Foundation/Subscription.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// logind's PrepareForSleep, subscribed once on the system bus for everyone
// who needs it: the condition monitor (displays asleep and awake) and the
// screen source (wake). Heard only from the current owner of
// org.freedesktop.login1, also after logind restarts; without a system bus
// or logind nothing is ever reported.
class LogindSleepSignal {
 public:
  LogindSleepSignal();
  LogindSleepSignal(const LogindSleepSignal&) = delete;
  LogindSleepSignal& operator=(const LogindSleepSignal&) = delete;

  // `action(sleeping)` for every PrepareForSleep, until the subscription ends.
  [[nodiscard]] Subscription observe(std::function<void(bool sleeping)> action);

  // The bus answered and the signal is subscribed (for tests).
  [[nodiscard]] bool isListening() const { return static_cast<bool>(manager_); }

 private:
  static void onSystemBus(GObject*, GAsyncResult* result, gpointer self);
  static void onManager(GObject*, GAsyncResult* result, gpointer self);
  static void onSignal(GDBusProxy*, const char* sender, const char* signal, GVariant* parameters, gpointer self);

  ObserverList<bool> observers_;
  GObjectPtr<GDBusProxy> manager_;
  // Last, so they end first.
  SignalConnection signalConnection_;
  CancellableOwner cancellable_;
};

}  // namespace orvelle
