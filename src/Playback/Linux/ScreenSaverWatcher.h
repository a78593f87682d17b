#pragma once

#include <gio/gio.h>

#include "Foundation/Log.h"
#include "Platform/GLibHandles.h"
#include "Playback/Linux/ConditionEventSink.h"
#include "Playback/Linux/PendingRequests.h"

namespace orvelle {

// The ActiveChanged signal of org.gnome.ScreenSaver and
// org.freedesktop.ScreenSaver on the session bus: screen locked or unlocked.
// Only each name's owner is heard. A screen saver that (re)starts is asked
// GetActive, and a state different from the last one heard is reported.
class ScreenSaverWatcher {
 public:
  ScreenSaverWatcher(GDBusConnection* sessionBus, PendingRequests& requests, ConditionEventSink sink);
  ScreenSaverWatcher(const ScreenSaverWatcher&) = delete;
  ScreenSaverWatcher& operator=(const ScreenSaverWatcher&) = delete;

 private:
  static void onProxy(GObject*, GAsyncResult* result, gpointer self);
  static void onSignal(GDBusProxy* proxy, const char* sender, const char* signal, GVariant* parameters, gpointer self);
  static void onOwner(GObject* proxy, GParamSpec*, gpointer self);
  static void onActive(GObject* source, GAsyncResult* result, gpointer self);
  [[nodiscard]] int indexOf(GDBusProxy* proxy) const { return proxy == proxies_[0].get() ? 0 : 1; }
  void report(int index, bool active);

  PendingRequests& requests_;
  ConditionEventSink sink_;
  bool active_[2] = {false, false};
  Logger log_{LogCategory::playbackpolicy};
  GObjectPtr<GDBusProxy> proxies_[2];
  // Last, so they end first.
  SignalConnection signalConnections_[2];
  SignalConnection ownerConnections_[2];
  CancellableOwner cancellable_;
};

}  // namespace orvelle
