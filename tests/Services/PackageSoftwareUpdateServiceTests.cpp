/*
 * Drives PackageSoftwareUpdateService through fakes for the package backend, the prompt, the
 * notifier, the restarter, the stored defaults and a manual scheduler, so time and every
 * asynchronous answer are advanced by hand. A service stays unable to check until the package fake
 * answers availability, and that answer or its deadline fixes for good whether updates work. A
 * check, started by the person or by the daily timer, asks the package fake. Results go to the
 * prompt for a person's check and to the notifier for an automatic one. Accepted updates are
 * installed with progress and then a restart question. Deadlines cancel checks and installs that
 * never end.
 */
#include "Services/PackageSoftwareUpdateService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BuildConfiguration.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/FakePackageUpdating.h"
#include "fakes/FakeUpdatePrompting.h"
#include "fakes/InMemoryUserDefaults.h"
#include "fakes/ManualScheduler.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CapturingLogSink;
using testing::FakePackageUpdating;
using testing::FakeRestarter;
using testing::FakeUpdateNotifier;
using testing::FakeUpdatePrompt;
using testing::InMemoryUserDefaults;
using testing::ManualScheduler;
using Outcome = UpdateSearchResult::Outcome;

// The defaults key under which the automatic-check setting is stored as "true" or "false".
const std::string key(automaticUpdateChecksDefaultsKey);
// The prompt shows the last field, "1.0.0-2", and failure texts render it as "version 1.0.0 (2)".
const AvailableUpdate update{"orvelle;1.0.0-2;amd64;brackwell", "1.0.0-1", "1.0.0-2"};

UpdateSearchResult found() { return {Outcome::updateAvailable, update, {}}; }
UpdateSearchResult upToDate() { return {Outcome::upToDate, std::nullopt, {}}; }

class PackageSoftwareUpdateServiceTests : public ::testing::Test {
 protected:
  // Builds the service; `reason` answers whether updates can work here.
  void start(std::optional<UpdatesUnavailable> reason = std::nullopt) {
    service = std::make_unique<PackageSoftwareUpdateService>(packages, prompt, notifier, restarter, defaults, scheduler);
    observation = service->subscribeCanCheckForUpdates([this] { canCheckChanges.push_back(service->canCheckForUpdates()); });
    packages.answerAvailability(std::move(reason));
  }

  // Counts exact whole-message matches, which lets tests prove that a line was logged only once.
  long timesLogged(const std::string& message) const {
    const auto messages = log.messages();
    return std::count(messages.begin(), messages.end(), message);
  }
  bool logged(const std::string& message) const { return timesLogged(message) > 0; }

  CapturingLogSink log;
  FakePackageUpdating packages;
  FakeUpdatePrompt prompt;
  FakeUpdateNotifier notifier;
  FakeRestarter restarter;
  InMemoryUserDefaults defaults;
  ManualScheduler scheduler;
  // Held by pointer so tests can rebuild the service, or destroy it before a pending completion
  // arrives.
  std::unique_ptr<PackageSoftwareUpdateService> service;
  Subscription observation;
  // Each value canCheckForUpdates had when the subscription fired, in order.
  std::vector<bool> canCheckChanges;
};

TEST_F(PackageSoftwareUpdateServiceTests, StartsUnableToCheckUntilAvailabilityIsKnownAndLogsTheStartLine) {
  service = std::make_unique<PackageSoftwareUpdateService>(packages, prompt, notifier, restarter, defaults, scheduler);
  EXPECT_FALSE(service->canCheckForUpdates());
  EXPECT_TRUE(logged("PackageKit updater started."));
  // The start line is the first record and belongs to the software-updates category.
  EXPECT_EQ(log.records.front().category, LogCategory::softwareupdates);
  packages.answerAvailability(std::nullopt);
  EXPECT_TRUE(service->canCheckForUpdates());
}

TEST_F(PackageSoftwareUpdateServiceTests, WhenUpdatesCannotWorkNoCheckEverStartsAndTheReasonIsLoggedOnce) {
  start(UpdatesUnavailable{UpdatesUnavailable::Cause::notInstalledFromPackage,
                           "running from /build/orvelle, not from the installed package"});
  EXPECT_FALSE(service->canCheckForUpdates());
  const std::string reasonLine = "Software updates are unavailable: running from /build/orvelle, not from the installed package";
  EXPECT_EQ(timesLogged(reasonLine), 1);
  // Unavailable updates leave no timer pending, so no automatic check is scheduled.
  EXPECT_TRUE(scheduler.pendingTimers().empty());

  // A requested check is ignored, and neither it nor 72 hours of timers repeats the reason line.
  service->checkForUpdates();
  scheduler.advance(72h);
  EXPECT_EQ(packages.searches, 0);
  EXPECT_FALSE(service->canCheckForUpdates());
  EXPECT_EQ(timesLogged(reasonLine), 1);
}

TEST_F(PackageSoftwareUpdateServiceTests, AutomaticChecksSettingIsReadFromTheDefaults) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool expected;
  };
  // An absent value means automatic checks are on; only the stored text "false" turns them off.
  for (const Case& c : {Case{"absent", std::nullopt, true}, Case{"true", "true", true}, Case{"false", "false", false}}) {
    SCOPED_TRACE(c.name);
    InMemoryUserDefaults stored;
    if (c.stored) stored.storeText(key, *c.stored);
    PackageSoftwareUpdateService reader(packages, prompt, notifier, restarter, stored, scheduler);
    EXPECT_EQ(reader.automaticallyChecksForUpdates(), c.expected);
  }
}

TEST_F(PackageSoftwareUpdateServiceTests, SettingAutomaticChecksWritesAndLogsEveryTimeEvenWhenUnchanged) {
  start();
  for (bool value : {false, false, true, true}) {
    log.clear();
    const int writesBefore = defaults.writes;
    service->setAutomaticallyChecksForUpdates(value);
    // Every call writes, including one that stores the value already held.
    EXPECT_EQ(defaults.writes, writesBefore + 1);
    EXPECT_EQ(defaults.text(key), value ? "true" : "false");
    EXPECT_EQ(service->automaticallyChecksForUpdates(), value);
    EXPECT_EQ(log.messages(), std::vector<std::string>{std::string("Automatic update checks set to ") + (value ? "true" : "false") + "."});
  }
}

TEST_F(PackageSoftwareUpdateServiceTests, UserCheckLogsBeforeAskingThePackageManager) {
  start();
  std::vector<std::string> messagesAtSearch;
  // Copies the log at the moment the search starts, which proves the request line was logged
  // before the package fake was asked.
  packages.onFindUpdate = [&] { messagesAtSearch = log.messages(); };
  service->checkForUpdates();
  ASSERT_EQ(packages.searches, 1);
  EXPECT_EQ(messagesAtSearch.back(), "User-initiated update check requested.");
}

TEST_F(PackageSoftwareUpdateServiceTests, ASecondCheckWhileOneRunsIsRefused) {
  start();
  service->checkForUpdates();
  EXPECT_FALSE(service->canCheckForUpdates());
  service->checkForUpdates();
  EXPECT_EQ(packages.searches, 1);
  packages.answerSearch(upToDate());
  EXPECT_TRUE(service->canCheckForUpdates());
  // Pattern: available, then checking, then done.
  EXPECT_EQ(canCheckChanges, (std::vector<bool>{true, false, true}));
}

TEST_F(PackageSoftwareUpdateServiceTests, UserCheckWithNothingNewSaysSo) {
  start();
  service->checkForUpdates();
  packages.answerSearch(upToDate());
  // The up-to-date text carries the build's short version and build number.
  EXPECT_EQ(prompt.shown, std::vector<std::string>{std::string("up to date ") + build::shortVersion + " (" + build::buildNumber + ")"});
  EXPECT_TRUE(packages.installed.empty());
}

TEST_F(PackageSoftwareUpdateServiceTests, AFailedCheckIsLoggedInThePackageSystemsWordsAndShownInThePersons) {
  struct Case {
    const char* name;
    UpdateSearchResult::Failure kind;
    std::string shown;
  };
  const Case cases[] = {
      {"offline", UpdateSearchResult::Failure::offline,
       "Orvelle could not look for a new version because this computer is offline. Try again once it is connected to the "
       "internet."},
      {"other", UpdateSearchResult::Failure::other,
       "Orvelle could not look for a new version: the package manager reported a problem. Try again later; the details are "
       "in the system log."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompt.shown.clear();
    log.clear();
    start();
    service->checkForUpdates();
    // Both cases share the same backend detail. Only the failure kind differs, so the log line
    // stays the same while the shown text follows the kind.
    packages.answerSearch({Outcome::failed, std::nullopt, "refreshing the package lists failed: no-network: No network", c.kind});
    EXPECT_TRUE(logged("Update check failed: refreshing the package lists failed: no-network: No network"));
    // The last record is the failure line, logged at error level.
    EXPECT_EQ(log.records.back().level, LogLevel::error);
    EXPECT_EQ(prompt.shown, std::vector<std::string>{"failure " + c.shown});
    EXPECT_TRUE(service->canCheckForUpdates());
  }
}

TEST_F(PackageSoftwareUpdateServiceTests, WhyUpdatesCannotWorkIsToldInThePersonsWords) {
  struct Case {
    const char* name;
    UpdatesUnavailable::Cause cause;
    std::string reason;
  };
  const Case cases[] = {
      {"not from the package", UpdatesUnavailable::Cause::notInstalledFromPackage,
       "This copy of Orvelle was not installed from its package, so it cannot update itself."},
      {"no PackageKit", UpdatesUnavailable::Cause::noPackageManager,
       "Updates need PackageKit, which is not installed. Install the packagekit package to get updates."},
      {"no answer", UpdatesUnavailable::Cause::packageManagerUnreachable,
       "The system\u2019s package manager cannot be reached, so Orvelle cannot look for updates."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh service per case, so its reason starts unknown and the observer counts only this
    // case's answer.
    service = std::make_unique<PackageSoftwareUpdateService>(packages, prompt, notifier, restarter, defaults, scheduler);
    int told = 0;
    auto reasonObservation = service->subscribeUnavailableReason([&] { ++told; });
    EXPECT_EQ(service->unavailableReason(), std::nullopt) << "not known yet";
    packages.answerAvailability(UpdatesUnavailable{c.cause, "detail for the log"});
    EXPECT_EQ(service->unavailableReason(), c.reason);
    // The reason observer fires once, when the answer arrives.
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(service->canCheckForUpdates());
  }
  // start() rebuilds the service with updates available, so no reason text is left.
  start();
  EXPECT_EQ(service->unavailableReason(), std::nullopt) << "updates work";
}

TEST_F(PackageSoftwareUpdateServiceTests, APackageSystemThatNeverSaysWhetherUpdatesWorkIsGivenUpOnAtTheDeadline) {
  service = std::make_unique<PackageSoftwareUpdateService>(packages, prompt, notifier, restarter, defaults, scheduler);
  // One millisecond before the availability deadline, the reason is still unknown.
  scheduler.advance(PackageSoftwareUpdateService::availabilityDeadline - 1ms);
  EXPECT_EQ(service->unavailableReason(), std::nullopt);
  scheduler.advance(1ms);
  EXPECT_EQ(service->unavailableReason(),
            PackageSoftwareUpdateService::unavailableReasonText(UpdatesUnavailable::Cause::packageManagerUnreachable));
  EXPECT_TRUE(logged("Software updates are unavailable: the package system did not answer within 60 s."));
  // Its late answer changes nothing.
  packages.answerAvailability(std::nullopt);
  EXPECT_FALSE(service->canCheckForUpdates());
  scheduler.advance(72h);
  EXPECT_EQ(packages.searches, 0);
}

TEST_F(PackageSoftwareUpdateServiceTests, ACheckThatNeverEndsIsCancelledAtItsDeadlineAndTheCheckCanBeAskedForAgain) {
  start();
  service->checkForUpdates();
  ASSERT_EQ(packages.searches, 1);
  scheduler.advance(PackageSoftwareUpdateService::checkDeadline - 1ms);
  EXPECT_FALSE(service->canCheckForUpdates()) << "still checking";
  EXPECT_TRUE(prompt.shown.empty());
  EXPECT_EQ(packages.cancellations, 0);

  // Reaching the check deadline cancels the package transaction, shows the timeout text and lets
  // the person check again.
  scheduler.advance(1ms);
  EXPECT_EQ(packages.cancellations, 1) << "the transaction is cancelled";
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"failure " + PackageSoftwareUpdateService::checkTimedOutText()});
  EXPECT_TRUE(logged("Update check failed: no answer from the package system within 120 s; the check was cancelled."));
  EXPECT_TRUE(service->canCheckForUpdates());
  EXPECT_EQ(canCheckChanges, (std::vector<bool>{true, false, true}));

  service->checkForUpdates();
  EXPECT_EQ(packages.searches, 2);
  packages.answerSearch(upToDate());
  EXPECT_EQ(prompt.shown.size(), 2u);
  // The second check ended normally, so a full deadline later nothing is cancelled again.
  scheduler.advance(PackageSoftwareUpdateService::checkDeadline);
  EXPECT_EQ(packages.cancellations, 1) << "a check that ended has no deadline left";
}

TEST_F(PackageSoftwareUpdateServiceTests, AnAutomaticCheckThatNeverEndsIsCancelledWithoutAWindow) {
  start();
  scheduler.advance(PackageSoftwareUpdateService::firstAutomaticCheckDelay);
  ASSERT_EQ(packages.searches, 1);
  scheduler.advance(PackageSoftwareUpdateService::checkDeadline);
  EXPECT_EQ(packages.cancellations, 1);
  // An automatic check that times out is cancelled without showing anything.
  EXPECT_TRUE(prompt.shown.empty()) << "nobody asked for this check";
  EXPECT_TRUE(service->canCheckForUpdates());
  scheduler.advance(PackageSoftwareUpdateService::automaticCheckInterval);
  // The daily timer is unaffected by the cancelled check.
  EXPECT_EQ(packages.searches, 2) << "the next day's check still runs";
}

TEST_F(PackageSoftwareUpdateServiceTests, AnInstallationThatNeverEndsIsCancelledAtItsDeadline) {
  start();
  service->checkForUpdates();
  packages.answerSearch(found());
  prompt.answer(true);
  // Accepting the question starts one install of the found update.
  ASSERT_EQ(packages.installed.size(), 1u);
  scheduler.advance(PackageSoftwareUpdateService::installDeadline - 1ms);
  EXPECT_FALSE(service->canCheckForUpdates());
  scheduler.advance(1ms);
  EXPECT_EQ(packages.cancellations, 1);
  EXPECT_EQ(prompt.shown.back(),
            "failure The update to version 1.0.0 (2) could not be installed: the package manager did not finish in time. Try "
            "again later.");
  EXPECT_TRUE(service->canCheckForUpdates());
  // An install that timed out offers no restart.
  EXPECT_EQ(restarter.restarts, 0);
}

TEST_F(PackageSoftwareUpdateServiceTests, NotNowInstallsNothing) {
  start();
  service->checkForUpdates();
  packages.answerSearch(found());
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"ask 1.0.0-2"});
  // While the question is open, no other check can start.
  EXPECT_FALSE(service->canCheckForUpdates()) << "no check while the question is open";
  prompt.answer(false);
  EXPECT_TRUE(packages.installed.empty());
  EXPECT_TRUE(service->canCheckForUpdates());
  EXPECT_EQ(restarter.restarts, 0);
}

TEST_F(PackageSoftwareUpdateServiceTests, InstallInstallsThatPackageShowsProgressAndOffersTheRestart) {
  struct Case {
    const char* name;
    bool restartNow;
    int restarts;
  };
  for (const Case& c : {Case{"restart now", true, 1}, Case{"restart later", false, 0}}) {
    SCOPED_TRACE(c.name);
    // Separate fakes per case keep the prompt history and the restart count from mixing between
    // cases. The notifier, defaults and scheduler are shared from the fixture.
    FakePackageUpdating packagesOfCase;
    FakeUpdatePrompt promptOfCase;
    FakeRestarter restarterOfCase;
    PackageSoftwareUpdateService serviceOfCase(packagesOfCase, promptOfCase, notifier, restarterOfCase, defaults, scheduler);
    packagesOfCase.answerAvailability(std::nullopt);
    serviceOfCase.checkForUpdates();
    packagesOfCase.answerSearch(found());
    promptOfCase.answer(true);
    ASSERT_EQ(packagesOfCase.installed, std::vector<AvailableUpdate>{update});
    EXPECT_FALSE(serviceOfCase.canCheckForUpdates()) << "no check while installing";
    packagesOfCase.installProgress(0.5);
    packagesOfCase.finishInstall(std::nullopt);
    EXPECT_EQ(promptOfCase.shown,
              (std::vector<std::string>{"ask 1.0.0-2", "progress 1.0.0-2 0", "progress 1.0.0-2 50", "restart? 1.0.0-2"}));
    promptOfCase.answer(c.restartNow);
    EXPECT_EQ(restarterOfCase.restarts, c.restarts);
    EXPECT_TRUE(serviceOfCase.canCheckForUpdates());
  }
}

TEST_F(PackageSoftwareUpdateServiceTests, AFailedInstallIsLoggedShownAndOffersNoRestart) {
  start();
  service->checkForUpdates();
  packages.answerSearch(found());
  prompt.answer(true);
  packages.finishInstall("Not authorized");
  // The log names the package version, while the prompt uses the "1.0.0 (2)" form.
  EXPECT_TRUE(logged("Update to 1.0.0-2 failed: Not authorized"));
  EXPECT_EQ(prompt.shown.back(), "failure The update to version 1.0.0 (2) could not be installed: Not authorized");
  EXPECT_EQ(restarter.restarts, 0);
  EXPECT_TRUE(service->canCheckForUpdates());
}

TEST_F(PackageSoftwareUpdateServiceTests, AutomaticCheckRunsSoonAfterStartThenDailyAndNotifiesOfAnUpdate) {
  start();
  scheduler.advance(PackageSoftwareUpdateService::firstAutomaticCheckDelay - 1s);
  EXPECT_EQ(packages.searches, 0);
  scheduler.advance(1s);
  ASSERT_EQ(packages.searches, 1);
  // The timer for the next check runs on the continuous clock.
  EXPECT_EQ(scheduler.pendingTimers().front()->clock, SchedulerClock::continuous);
  packages.answerSearch(found());
  EXPECT_TRUE(prompt.shown.empty()) << "an automatic check asks nothing by itself";
  ASSERT_EQ(notifier.notified, std::vector<AvailableUpdate>{update});
  EXPECT_TRUE(service->canCheckForUpdates());

  // Activating the notification opens the same install question that a person's check shows.
  notifier.activate();
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"ask 1.0.0-2"});
  prompt.answer(false);

  scheduler.advance(PackageSoftwareUpdateService::automaticCheckInterval - 1s);
  EXPECT_EQ(packages.searches, 1);
  scheduler.advance(1s);
  EXPECT_EQ(packages.searches, 2);
  packages.answerSearch(upToDate());
  EXPECT_EQ(prompt.shown.size(), 1u) << "nothing new found by an automatic check shows nothing";
}

TEST_F(PackageSoftwareUpdateServiceTests, AutomaticChecksFollowTheSetting) {
  // With the setting stored as false, no automatic check runs even after 72 hours.
  defaults.storeText(key, "false");
  start();
  scheduler.advance(72h);
  EXPECT_EQ(packages.searches, 0);
  service->setAutomaticallyChecksForUpdates(true);
  // Turning the setting on schedules a check one interval later.
  scheduler.advance(PackageSoftwareUpdateService::automaticCheckInterval);
  EXPECT_EQ(packages.searches, 1);
  packages.answerSearch(upToDate());
  service->setAutomaticallyChecksForUpdates(false);
  scheduler.advance(72h);
  EXPECT_EQ(packages.searches, 1);
}

TEST_F(PackageSoftwareUpdateServiceTests, AnAutomaticCheckDueWhileAQuestionIsOpenIsSkipped) {
  start();
  service->checkForUpdates();
  packages.answerSearch(found());
  scheduler.advance(PackageSoftwareUpdateService::firstAutomaticCheckDelay);
  // The automatic check comes due while the question from the person's check is open. It is
  // skipped, so there is no search and no notification.
  EXPECT_EQ(packages.searches, 1) << "the question stands for the automatic check";
  EXPECT_TRUE(notifier.notified.empty());
  prompt.answer(true);
  EXPECT_EQ(packages.installed.size(), 1u);
}

TEST_F(PackageSoftwareUpdateServiceTests, CompletionsAfterTheServiceIsGoneDoNothing) {
  start();
  service->checkForUpdates();
  // Keeps a copy of the pending search completion so it can be called after the service is
  // destroyed.
  auto completion = packages.searchCompletion;
  service.reset();
  completion(found());
  // Calling it afterwards shows nothing.
  EXPECT_TRUE(prompt.shown.empty());
}

}  // namespace
}  // namespace orvelle
