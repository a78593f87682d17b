#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/LifetimeToken.h"
#include "Foundation/Log.h"
#include "Foundation/Observable.h"
#include "Foundation/Scheduler.h"
#include "Preferences/UserDefaults.h"
#include "Services/PackageUpdating.h"
#include "Services/SoftwareUpdateService.h"
#include "Services/UpdatePrompting.h"

namespace orvelle {

// Where the automatic-check setting is kept in the defaults database ("true"/"false").
inline constexpr std::string_view automaticUpdateChecksDefaultsKey = "tech.brackwell.orvelle.automaticallyChecksForUpdates";

// The update service over the system's package manager: a check looks for a
// newer version of Orvelle's own package; the person is asked before it is
// installed; after installing, a restart into the new version is offered.
//
// - canCheckForUpdates is false while a check, the question or an
//   installation runs, and always when updates cannot work here (the reason
//   is logged once, when it is known, and offered to the About pane).
// - Every step the package manager takes has a deadline: one that passes
//   cancels the step, tells the person (when they asked) and lets a new check
//   start.
// - With automatic checks on, a check runs about once a day on the
//   continuous clock (the first one a few minutes after start); an update it
//   finds is announced by a notification whose activation asks the question.
class PackageSoftwareUpdateService final : public SoftwareUpdateService {
 public:
  static constexpr Duration firstAutomaticCheckDelay = std::chrono::minutes(5);
  static constexpr Duration automaticCheckInterval = std::chrono::hours(24);
  static constexpr Duration availabilityDeadline = std::chrono::minutes(1);
  // Refreshing the package lists over a slow line takes a while, never this long.
  static constexpr Duration checkDeadline = std::chrono::minutes(2);
  static constexpr Duration installDeadline = std::chrono::minutes(30);

  // What the person reads about updates that cannot work, and about a check that failed.
  static std::string unavailableReasonText(UpdatesUnavailable::Cause cause);
  static std::string checkFailureText(UpdateSearchResult::Failure failure);
  static std::string checkTimedOutText();

  PackageSoftwareUpdateService(PackageUpdating& packages, UpdatePrompting& prompt, UpdateNotifying& notifier,
                               ApplicationRestarting& restarter, UserDefaults& defaults, Scheduler& scheduler);
  ~PackageSoftwareUpdateService() override;
  PackageSoftwareUpdateService(const PackageSoftwareUpdateService&) = delete;
  PackageSoftwareUpdateService& operator=(const PackageSoftwareUpdateService&) = delete;

  [[nodiscard]] bool canCheckForUpdates() const override { return canCheckForUpdates_.get(); }
  [[nodiscard]] Subscription subscribeCanCheckForUpdates(std::function<void()> onChange) override {
    return canCheckForUpdates_.subscribe(std::move(onChange));
  }
  [[nodiscard]] std::optional<std::string> unavailableReason() const override { return unavailableReason_.get(); }
  [[nodiscard]] Subscription subscribeUnavailableReason(std::function<void()> onChange) override {
    return unavailableReason_.subscribe(std::move(onChange));
  }
  [[nodiscard]] bool automaticallyChecksForUpdates() const override;
  void setAutomaticallyChecksForUpdates(bool enabled) override;
  void checkForUpdates() override;

 private:
  enum class Activity { idle, checking, asking, installing, offeringRestart };

  void startCheck(bool userInitiated);
  void finishCheck(bool userInitiated, UpdateSearchResult result);
  void ask(const AvailableUpdate& update);
  void install(const AvailableUpdate& update);
  void setActivity(Activity activity);
  void scheduleAutomaticCheck(Duration delay);
  // Runs `expired` once `delay` has passed without the step ending (ended by
  // resetting deadline_).
  void armDeadline(Duration delay, std::function<void(PackageSoftwareUpdateService&)> expired);

  PackageUpdating& packages_;
  UpdatePrompting& prompt_;
  UpdateNotifying& notifier_;
  ApplicationRestarting& restarter_;
  UserDefaults& defaults_;
  Scheduler& scheduler_;
  bool available_ = false;
  Activity activity_ = Activity::idle;
  Observable<bool> canCheckForUpdates_{false};
  Observable<std::optional<std::string>> unavailableReason_;
  Logger log_{LogCategory::softwareupdates};
  // Completions handed out are guarded and do nothing once the service is gone.
  LifetimeToken<PackageSoftwareUpdateService> lifetime_{*this};
  ScheduledTaskHandle automaticCheck_;
  ScheduledTaskHandle deadline_;
};

}  // namespace orvelle
