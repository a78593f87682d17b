/*
 * Registers or unregisters the login item through the service and logs the outcome; a returned
 * message means failure, none means success.
 */
#include "Services/LaunchAtLoginConfigurator.h"

namespace orvelle {

void LaunchAtLoginConfigurator::setEnabled(bool enabled) {
  const auto failure = enabled ? service_.registerItem() : service_.unregisterItem();
  if (failure) {
    log_.error(std::string("failed to set launch-at-login to ") + logBool(enabled) + ": " + *failure);
    return;
  }
  log_.info(enabled ? "launch-at-login registered" : "launch-at-login unregistered");
}

}  // namespace orvelle
