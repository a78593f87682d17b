#pragma once

#include <gio/gio.h>

#include <functional>

#include "Foundation/Log.h"
#include "Platform/GLibHandles.h"
#include "Playback/Linux/PendingRequests.h"

namespace orvelle {

// UPower's OnBattery on the system bus. The proxy follows the name, so a
// UPower that starts or restarts later is read again; `changed` is called at
// every reading, `unavailable` once when no proxy could be made at all.
class UPowerWatcher {
 public:
  UPowerWatcher(GDBusConnection* systemBus, PendingRequests& requests, std::function<void()> changed, std::function<void()> unavailable);
  UPowerWatcher(const UPowerWatcher&) = delete;
  UPowerWatcher& operator=(const UPowerWatcher&) = delete;

  [[nodiscard]] bool onBattery() const { return onBattery_; }

 private:
  static void onProxy(GObject*, GAsyncResult* result, gpointer self);
  static void onProperties(GDBusProxy*, GVariant* changed, const char* const* invalidated, gpointer self);
  static void onOwner(GObject*, GParamSpec*, gpointer self);
  void read();

  PendingRequests& requests_;
  std::function<void()> changed_;
  std::function<void()> unavailable_;
  bool onBattery_ = false;
  Logger log_{LogCategory::playbackpolicy};
  GObjectPtr<GDBusProxy> upower_;
  // Last, so they end first.
  SignalConnection propertiesConnection_;
  SignalConnection ownerConnection_;
  CancellableOwner cancellable_;
};

}  // namespace orvelle
