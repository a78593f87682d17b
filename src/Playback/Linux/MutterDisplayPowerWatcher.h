#pragma once

#include <gio/gio.h>

#include "Foundation/Log.h"
#include "Platform/GLibHandles.h"
#include "Playback/Linux/ConditionEventSink.h"
#include "Playback/Linux/PendingRequests.h"

namespace orvelle {

// GNOME's org.gnome.Mutter.DisplayConfig PowerSaveMode on the session bus:
// 0 is on (displays awake); 1, 2 and 3 are standby, suspend and off (asleep).
// Only a change counts, as for the other display sources.
class MutterDisplayPowerWatcher {
 public:
  MutterDisplayPowerWatcher(GDBusConnection* sessionBus, PendingRequests& requests, ConditionEventSink sink);
  MutterDisplayPowerWatcher(const MutterDisplayPowerWatcher&) = delete;
  MutterDisplayPowerWatcher& operator=(const MutterDisplayPowerWatcher&) = delete;

 private:
  static void onProxy(GObject*, GAsyncResult* result, gpointer self);
  static void onProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self);

  PendingRequests& requests_;
  ConditionEventSink sink_;
  Logger log_{LogCategory::playbackpolicy};
  GObjectPtr<GDBusProxy> displayConfig_;
  // Last, so they end first.
  SignalConnection propertiesConnection_;
  CancellableOwner cancellable_;
};

}  // namespace orvelle
