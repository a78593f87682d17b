#pragma once

#include <functional>

#include "Foundation/Subscription.h"

namespace orvelle {

// What the menu and the About pane ask of the update mechanism.
class SoftwareUpdateService {
 public:
  virtual ~SoftwareUpdateService() = default;

  // Whether a user-initiated check may start now.
  [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
  [[nodiscard]] virtual Subscription subscribeCanCheckForUpdates(std::function<void()> onChange) = 0;

  [[nodiscard]] virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;

  virtual void checkForUpdates() = 0;
};

}  // namespace orvelle
