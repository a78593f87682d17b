#include "Services/PackageSoftwareUpdateService.h"

#include <utility>

#include "BuildConfiguration.h"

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
  packages_.determineAvailability(lifetime_.guard([](PackageSoftwareUpdateService& self, std::optional<std::string> reason) {
    if (reason) {
      self.log_.info("Software updates are unavailable: " + *reason);
      return;
    }
    self.available_ = true;
    self.setActivity(self.activity_);
    if (self.automaticallyChecksForUpdates()) self.scheduleAutomaticCheck(firstAutomaticCheckDelay);
  }));
}

PackageSoftwareUpdateService::~PackageSoftwareUpdateService() = default;

bool PackageSoftwareUpdateService::automaticallyChecksForUpdates() const {
  const auto stored = defaults_.dataForKey(std::string(automaticUpdateChecksDefaultsKey));
  if (!stored) return true;
  return std::string(stored->begin(), stored->end()) != "false";
}

void PackageSoftwareUpdateService::setAutomaticallyChecksForUpdates(bool enabled) {
  const std::string text = enabled ? "true" : "false";
  defaults_.setData(std::string(automaticUpdateChecksDefaultsKey), std::vector<std::uint8_t>(text.begin(), text.end()));
  log_.info(std::string("Automatic update checks set to ") + logBool(enabled) + ".");
  if (!enabled) {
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
  packages_.findUpdate(lifetime_.guard([userInitiated](PackageSoftwareUpdateService& self, UpdateSearchResult result) {
    self.finishCheck(userInitiated, std::move(result));
  }));
}

void PackageSoftwareUpdateService::finishCheck(bool userInitiated, UpdateSearchResult result) {
  setActivity(Activity::idle);
  switch (result.outcome) {
    case UpdateSearchResult::Outcome::upToDate:
      log_.info("No update available.");
      if (userInitiated) prompt_.showUpToDate(std::string(build::shortVersion) + " (" + build::buildNumber + ")");
      break;
    case UpdateSearchResult::Outcome::updateAvailable: {
      const AvailableUpdate update = *result.update;
      log_.info("Update available: " + update.newVersion + " (installed: " + update.installedVersion + ").");
      if (userInitiated) {
        ask(update);
      } else {
        notifier_.notifyUpdateAvailable(update, lifetime_.guard([update](PackageSoftwareUpdateService& self) {
          if (self.canCheckForUpdates()) self.ask(update);
        }));
      }
      break;
    }
    case UpdateSearchResult::Outcome::failed:
      log_.error("Update check failed: " + result.failure);
      if (userInitiated) prompt_.showFailure("Orvelle could not check for updates: " + result.failure);
      break;
  }
}

void PackageSoftwareUpdateService::ask(const AvailableUpdate& update) {
  setActivity(Activity::asking);
  prompt_.askToInstall(update, lifetime_.guard([update](PackageSoftwareUpdateService& self, bool install) {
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
  prompt_.showProgress(update, 0);
  packages_.install(
      update,
      lifetime_.guard([update](PackageSoftwareUpdateService& self, double fraction) {
        if (self.activity_ == Activity::installing) self.prompt_.showProgress(update, fraction);
      }),
      lifetime_.guard([update](PackageSoftwareUpdateService& self, std::optional<std::string> failure) {
        if (failure) {
          self.log_.error("Update to " + update.newVersion + " failed: " + *failure);
          self.setActivity(Activity::idle);
          self.prompt_.showFailure("The update to version " + displayVersion(update.newVersion) +
                                   " could not be installed: " + *failure);
          return;
        }
        self.log_.info("Update to " + update.newVersion + " installed.");
        self.setActivity(Activity::offeringRestart);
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
  canCheckForUpdates_.set(available_ && activity_ == Activity::idle);
}

void PackageSoftwareUpdateService::scheduleAutomaticCheck(Duration delay) {
  automaticCheck_ = scheduler_.scheduleAfter(delay, SchedulerClock::continuous, lifetime_.guard([](PackageSoftwareUpdateService& self) {
    self.scheduleAutomaticCheck(automaticCheckInterval);
    // A check the person started, or a question still open, stands for this one.
    if (self.activity_ == Activity::idle) self.startCheck(false);
  }));
}

}  // namespace orvelle
