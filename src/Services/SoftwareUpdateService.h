#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Foundation/Subscription.h"

namespace orvelle {

// What the menu and the About pane ask of the update mechanism.
class SoftwareUpdateService {
 public:
  virtual ~SoftwareUpdateService() = default;

  // Whether a user-initiated check may start now.
  [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
  [[nodiscard]] virtual Subscription subscribeCanCheckForUpdates(std::function<void()> onChange) = 0;

  // Why updates cannot work here, in the person's words; none while they can
  // (or before it is known). Subscribers are told when it changes.
  [[nodiscard]] virtual std::optional<std::string> unavailableReason() const = 0;
  [[nodiscard]] virtual Subscription subscribeUnavailableReason(std::function<void()> onChange) = 0;

  [[nodiscard]] virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;

  virtual void checkForUpdates() = 0;
};

}  // namespace orvelle
