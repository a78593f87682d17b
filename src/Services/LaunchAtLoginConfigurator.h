#pragma once

#include "Foundation/Log.h"
#include "Services/LoginItemService.h"

namespace orvelle {

// Makes Orvelle start at login, or stops it from doing so. Keeps no setting of
// its own: what the switch shows is read back from the system after each change.
class LaunchAtLoginConfigurator {
 public:
  // `service` must outlive the configurator.
  explicit LaunchAtLoginConfigurator(LoginItemService& service) : service_(service) {}

  // Failures are logged, never raised.
  void setEnabled(bool enabled);

  // Each reads the system's record again.
  [[nodiscard]] LoginItemStatus status() const { return service_.readStatus(); }
  [[nodiscard]] bool isEnabled() const { return status() == LoginItemStatus::enabled; }

 private:
  LoginItemService& service_;
  Logger log_{LogCategory::preferences};
};

}  // namespace orvelle
