/*
 * Drives the package-based update flow as a state machine kept in activity_. Availability is asked
 * once at construction. After that, checking, asking, installing and offering a restart each move
 * activity_ forward and finally back to idle. Answers come through lifetime_.guard, and check,
 * question, progress and install answers are dropped unless activity_ still matches the step that
 * asked. One deadline_ slot bounds the current wait; on expiry, checks and installs cancel the
 * package work and return to idle. canCheckForUpdates_ is recomputed from available_ and activity_
 * on every activity change.
 */
#include "Services/PackageSoftwareUpdateService.h"

#include <string>
#include <utility>

#include "BuildConfiguration.h"
#include "Foundation/Translation.h"

namespace orvelle {

PackageSoftwareUpdateService::PackageSoftwareUpdateService(PackageUpdating& packages, UpdatePrompting& prompt,
                                                           UpdateNotifying& notifier, ApplicationRestarting& restarter,
                                                           UserDefaults& defaults, Scheduler& scheduler)
    : packages_(packages),
      prompt_(prompt),
      notifier_(notifier),
      restarter_(restarter),
      defaults_(defaults),
      scheduler_(scheduler) {
  log_.info("PackageKit updater started.");
  // The deadline is armed before the request so that deadline_ is set when the answer arrives; the
  // answer below treats an empty deadline_ as already timed out.
  armDeadline(availabilityDeadline, [](PackageSoftwareUpdateService& self) {
    self.log_.error("Software updates are unavailable: the package system did not answer within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(availabilityDeadline).count()) + " s.");
    self.unavailableReason_.set(unavailableReasonText(UpdatesUnavailable::Cause::packageManagerUnreachable));
  });
  packages_.determineAvailability(lifetime_.guard([](PackageSoftwareUpdateService& self, std::optional<UpdatesUnavailable> reason) {
    // An answer after the deadline changes nothing: the person has been told.
    if (!self.deadline_) return;
    self.deadline_.reset();
    if (reason) {
      self.log_.info("Software updates are unavailable: " + reason->detail);
      self.unavailableReason_.set(unavailableReasonText(reason->cause));
      return;
    }
    self.available_ = true;
    // Re-applies the current activity only to recompute canCheckForUpdates_ now that available_ is
    // true.
    self.setActivity(self.activity_);
    // The first automatic check waits the shorter first delay; later ones wait the full interval.
    if (self.automaticallyChecksForUpdates()) self.scheduleAutomaticCheck(firstAutomaticCheckDelay);
  }));
}

PackageSoftwareUpdateService::~PackageSoftwareUpdateService() = default;

// packageManagerUnreachable leaves the switch and shares the fallback text with any value outside
// the listed causes.
std::string PackageSoftwareUpdateService::unavailableReasonText(UpdatesUnavailable::Cause cause) {
  switch (cause) {
    case UpdatesUnavailable::Cause::notInstalledFromPackage:
      return _("This copy of Orvelle was not installed from its package, so it cannot update itself.");
    case UpdatesUnavailable::Cause::noPackageManager:
      return _("Updates need PackageKit, which is not installed. Install the packagekit package to get updates.");
    case UpdatesUnavailable::Cause::packageManagerUnreachable:
      break;
  }
  return _("The system\u2019s package manager cannot be reached, so Orvelle cannot look for updates.");
}

std::string PackageSoftwareUpdateService::checkFailureText(UpdateSearchResult::Failure failure) {
  if (failure == UpdateSearchResult::Failure::offline) {
    return _("Orvelle could not look for a new version because this computer is offline. Try again once it is connected "
             "to the internet.");
  }
  return _("Orvelle could not look for a new version: the package manager reported a problem. Try again later; the details "
           "are in the system log.");
}

std::string PackageSoftwareUpdateService::checkTimedOutText() {
  return _("Orvelle could not look for a new version: the package manager did not answer in time. Try again later.");
}

// The timer callback clears deadline_ before running expired, so answers that arrive later find it
// empty. Each new deadline is assigned into the same slot.
void PackageSoftwareUpdateService::armDeadline(Duration delay, std::function<void(PackageSoftwareUpdateService&)> expired) {
  deadline_ = scheduler_.scheduleAfter(delay, SchedulerClock::monotonic,
                                       lifetime_.guard([expired = std::move(expired)](PackageSoftwareUpdateService& self) {
                                         self.deadline_.reset();
                                         expired(self);
                                       }));
}

bool PackageSoftwareUpdateService::automaticallyChecksForUpdates() const {
  const auto stored = defaults_.dataForKey(std::string(automaticUpdateChecksDefaultsKey));
  // No stored value means enabled. Any stored bytes other than exactly "false" also count as
  // enabled.
  if (!stored) return true;
  return std::string(stored->begin(), stored->end()) != "false";
}

void PackageSoftwareUpdateService::setAutomaticallyChecksForUpdates(bool enabled) {
  const std::string text = enabled ? "true" : "false";
  defaults_.setData(std::string(automaticUpdateChecksDefaultsKey), std::vector<std::uint8_t>(text.begin(), text.end()));
  log_.info(std::string("Automatic update checks set to ") + logBool(enabled) + ".");
  if (!enabled) {
    // Clearing the handle lets a later enable pass the empty-handle test below and schedule
    // afresh.
    automaticCheck_.reset();
  } else if (available_ && !automaticCheck_) {
    scheduleAutomaticCheck(automaticCheckInterval);
  }
}

void PackageSoftwareUpdateService::checkForUpdates() {
  log_.info("User-initiated update check requested.");
  if (!canCheckForUpdates()) {
    log_.info("Update check not started: " + std::string(available_ ? "another update task is running" : "updates are unavailable"));
    return;
  }
  startCheck(true);
}

void PackageSoftwareUpdateService::startCheck(bool userInitiated) {
  setActivity(Activity::checking);
  armDeadline(checkDeadline, [userInitiated](PackageSoftwareUpdateService& self) {
    // After cancelling, any answer that still arrives finds activity_ no longer checking and is
    // dropped.
    self.packages_.cancel();
    self.log_.error("Update check failed: no answer from the package system within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(checkDeadline).count()) +
                    " s; the check was cancelled.");
    self.setActivity(Activity::idle);
    // Automatic checks fail silently; only a check the person started shows the timeout.
    if (userInitiated) self.prompt_.showFailure(checkTimedOutText());
  });
  packages_.findUpdate(lifetime_.guard([userInitiated](PackageSoftwareUpdateService& self, UpdateSearchResult result) {
    if (self.activity_ != Activity::checking) return;
    self.deadline_.reset();
    self.finishCheck(userInitiated, std::move(result));
  }));
}

void PackageSoftwareUpdateService::finishCheck(bool userInitiated, UpdateSearchResult result) {
  // Idle is set first so the service can check again before a question or notification is raised.
  setActivity(Activity::idle);
  switch (result.outcome) {
    case UpdateSearchResult::Outcome::upToDate:
      log_.info("No update available.");
      if (userInitiated) prompt_.showUpToDate(std::string(build::shortVersion) + " (" + build::buildNumber + ")");
      break;
    case UpdateSearchResult::Outcome::updateAvailable: {
      // Copied out of result because the notification callback below captures it by value and runs
      // after result is gone.
      const AvailableUpdate update = *result.update;
      log_.info("Update available: " + update.newVersion + " (installed: " + update.installedVersion + ").");
      if (userInitiated) {
        ask(update);
      } else {
        // A background check only notifies. Clicking the notification asks only if the service is
        // still idle and available by then.
        notifier_.notifyUpdateAvailable(update, lifetime_.guard([update](PackageSoftwareUpdateService& self) {
          if (self.canCheckForUpdates()) self.ask(update);
        }));
      }
      break;
    }
    case UpdateSearchResult::Outcome::failed:
      log_.error("Update check failed: " + result.failure);
      if (userInitiated) prompt_.showFailure(checkFailureText(result.failureKind));
      break;
  }
}

void PackageSoftwareUpdateService::ask(const AvailableUpdate& update) {
  setActivity(Activity::asking);
  prompt_.askToInstall(update, lifetime_.guard([update](PackageSoftwareUpdateService& self, bool install) {
    // An answer to a question that was superseded, for instance by a timeout elsewhere, is
    // ignored.
    if (self.activity_ != Activity::asking) return;
    if (!install) {
      self.log_.info("Update to " + update.newVersion + " postponed.");
      self.setActivity(Activity::idle);
      return;
    }
    self.install(update);
  }));
}

void PackageSoftwareUpdateService::install(const AvailableUpdate& update) {
  setActivity(Activity::installing);
  log_.info("Installing update " + update.packageId + ".");
  // Progress starts at zero before the package system reports any fraction.
  prompt_.showProgress(update, 0);
  armDeadline(installDeadline, [update](PackageSoftwareUpdateService& self) {
    self.packages_.cancel();
    self.log_.error("Update to " + update.newVersion + " failed: no answer from the package system within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::minutes>(installDeadline).count()) +
                    " minutes; the installation was cancelled.");
    self.setActivity(Activity::idle);
    self.prompt_.showFailure(withValues(_("The update to version %s could not be installed: the package manager did not finish in time. Try again later."),
                                        {displayVersion(update.newVersion)}));
  });
  packages_.install(
      update,
      lifetime_.guard([update](PackageSoftwareUpdateService& self, double fraction) {
        // Progress that arrives after a timeout or failure is dropped instead of reopening the
        // progress display.
        if (self.activity_ == Activity::installing) self.prompt_.showProgress(update, fraction);
      }),
      lifetime_.guard([update](PackageSoftwareUpdateService& self, std::optional<std::string> failure) {
        if (self.activity_ != Activity::installing) return;
        self.deadline_.reset();
        if (failure) {
          self.log_.error("Update to " + update.newVersion + " failed: " + *failure);
          self.setActivity(Activity::idle);
          self.prompt_.showFailure(withValues(_("The update to version %s could not be installed: %s"),
                                              {displayVersion(update.newVersion), *failure}));
          return;
        }
        self.log_.info("Update to " + update.newVersion + " installed.");
        self.setActivity(Activity::offeringRestart);
        // The restart answer is not filtered by activity_. Either answer returns the service to
        // idle first, so a declined restart simply ends the flow.
        self.prompt_.offerRestart(update, self.lifetime_.guard([update](PackageSoftwareUpdateService& service, bool restart) {
          service.setActivity(Activity::idle);
          if (!restart) return;
          service.log_.info("Restarting into version " + update.newVersion + ".");
          service.restarter_.restart();
        }));
      }));
}

void PackageSoftwareUpdateService::setActivity(Activity activity) {
  activity_ = activity;
  // Checks are allowed only when updates are available and no step is in progress.
  canCheckForUpdates_.set(available_ && activity_ == Activity::idle);
}

void PackageSoftwareUpdateService::scheduleAutomaticCheck(Duration delay) {
  automaticCheck_ = scheduler_.scheduleAfter(delay, SchedulerClock::continuous, lifetime_.guard([](PackageSoftwareUpdateService& self) {
    // Rescheduling comes first so the chain continues even when this check is skipped; a busy
    // service skips the check rather than queueing it.
    self.scheduleAutomaticCheck(automaticCheckInterval);
    // A check the person started, or a question still open, stands for this one.
    if (self.activity_ == Activity::idle) self.startCheck(false);
  }));
}

}  // namespace orvelle
