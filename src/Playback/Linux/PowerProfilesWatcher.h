#pragma once

#include <gio/gio.h>

#include <string>

#include "Foundation/Log.h"
#include "Platform/GLibHandles.h"
#include "Playback/Linux/ConditionEventSink.h"
#include "Playback/Linux/PendingRequests.h"

namespace orvelle {

// power-profiles-daemon on the system bus, under either of the names it has
// gone by: Low Power Mode is the "power-saver" ActiveProfile, thermal
// pressure a PerformanceDegraded that names "high-operating-temperature". A
// daemon that (re)starts later is read again; changes are reported.
class PowerProfilesWatcher {
 public:
  PowerProfilesWatcher(GDBusConnection* systemBus, PendingRequests& requests, ConditionEventSink sink);
  PowerProfilesWatcher(const PowerProfilesWatcher&) = delete;
  PowerProfilesWatcher& operator=(const PowerProfilesWatcher&) = delete;

  [[nodiscard]] bool powerSaverEnabled() const { return powerSaver_; }
  [[nodiscard]] bool performanceDegradedByHeat() const { return degraded_; }

 private:
  static void onProxy(GObject*, GAsyncResult* result, gpointer self);
  static void onProperties(GDBusProxy* proxy, GVariant* changed, const char* const* invalidated, gpointer self);
  static void onOwner(GObject* proxy, GParamSpec*, gpointer self);
  void reread(const std::string& interface);
  [[nodiscard]] bool readPowerSaver() const;
  [[nodiscard]] bool readDegraded() const;

  PendingRequests& requests_;
  ConditionEventSink sink_;
  int answers_ = 0;
  bool seen_ = false;
  bool powerSaver_ = false;
  bool degraded_ = false;
  Logger log_{LogCategory::playbackpolicy};
  GObjectPtr<GDBusProxy> proxies_[2];
  // Last, so they end first.
  SignalConnection propertiesConnections_[2];
  SignalConnection ownerConnections_[2];
  CancellableOwner cancellable_;
};

// Whether a comma-separated PerformanceDegraded value names the heat reason.
bool mentionsHighTemperature(const std::string& degraded);

}  // namespace orvelle
