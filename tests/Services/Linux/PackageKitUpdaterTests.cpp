// The update service over libpackagekit-glib2, against a stand-in PackageKit
// daemon on a private system bus.

#include "Services/Linux/PackageKitUpdater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Services/PackageSoftwareUpdateService.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/FakeUpdatePrompting.h"
#include "fakes/InMemoryUserDefaults.h"
#include "fakes/ManualScheduler.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/SharedTestBus.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::DBusMock;
using testing::FakeRestarter;
using testing::FakeUpdateNotifier;
using testing::FakeUpdatePrompt;
using testing::InMemoryUserDefaults;
using testing::ManualScheduler;
using testing::sharedTestBus;
using testing::spinUntil;
using testing::TemporaryFolder;
using testing::writeFile;

// Limit passed to every spinUntil wait in these tests.
constexpr double deadline = 20;
constexpr guint32 infoNormal = 5;
// Injected as the UpdatePackages failure. It shows up as "not-authorized" in both the log and the
// alert text.
constexpr guint32 errorNotAuthorized = PK_ERROR_ENUM_NOT_AUTHORIZED;
// Orvelle's own update as name;version;arch;data. installation() reports 1.0.0-1 as installed, so
// this id is the one offered for install.
const char* const ownUpdate = "orvelle;1.0.0-2;amd64;brackwell";
// Template script that DBusMock loads to serve org.freedesktop.PackageKit and to record the calls
// made on it.
const std::string standInTemplate = std::string(ORVELLE_TEST_SOURCE_DIR) + "/fixtures/packagekit_stand_in.py";

// One daemon method call as the mock recorded it, with every argument as a string.
struct Call {
  std::string method;
  std::vector<std::string> arguments;
};

// Each test optionally starts the mocked daemon, then builds a PackageKitUpdater from an
// Installation and wraps it in PackageSoftwareUpdateService. The service gets a fake prompt,
// notifier and restarter, in-memory defaults, and a manual scheduler whose timers fire only when
// advanced.
class PackageKitUpdaterTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sharedTestBus().isRunning());
    // The default file list contains /usr/bin/orvelle, so the installation() defaults pass the
    // package-ownership check.
    writeFile(fileList.file("orvelle.list"), "/.\n/usr\n/usr/bin\n/usr/bin/orvelle\n");
  }

  // Kept out of SetUp so a test can leave PackageKit absent from the bus.
  void startPackageKit() {
    packageKit = DBusMock::fromTemplate(sharedTestBus(), G_BUS_TYPE_SYSTEM, standInTemplate, "org.freedesktop.PackageKit",
                                        "/org/freedesktop/PackageKit");
    ASSERT_TRUE(packageKit->isRunning());
  }

  // Sets what the mock's GetUpdates reports. Every entry gets the same info value and the summary
  // "summary".
  void offerUpdates(const std::vector<std::string>& packageIds) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(uss)"));
    for (const auto& id : packageIds) g_variant_builder_add(&builder, "(uss)", infoNormal, id.c_str(), "summary");
    packageKit->call("/org/freedesktop/PackageKit", "org.freedesktop.DBus.Mock", "SetUpdates", g_variant_new("(a(uss))", &builder));
  }

  // Reads the mock's call log, typed a(sas), and returns nothing when the reply is null.
  // g_variant_iter_loop frees each round's values on the next round, so only the outer iterator is
  // freed after the loop.
  std::vector<Call> calls() const {
    std::vector<Call> result;
    GVariantPtr reply = packageKit->call("/org/freedesktop/PackageKit", "org.freedesktop.DBus.Mock", "GetCalls", nullptr);
    if (!reply) return result;
    GVariantIter* iterator = nullptr;
    g_variant_get(reply.get(), "(a(sas))", &iterator);
    const gchar* method = nullptr;
    GVariantIter* arguments = nullptr;
    while (g_variant_iter_loop(iterator, "(&sas)", &method, &arguments)) {
      Call call{method, {}};
      const gchar* argument = nullptr;
      while (g_variant_iter_loop(arguments, "&s", &argument)) call.arguments.emplace_back(argument);
      result.push_back(call);
    }
    g_variant_iter_free(iterator);
    return result;
  }
  // Keeps the calls of one method in the order the daemon received them.
  std::vector<Call> callsOf(const std::string& method) const {
    auto all = calls();
    std::vector<Call> result;
    std::copy_if(all.begin(), all.end(), std::back_inserter(result), [&](const Call& call) { return call.method == method; });
    return result;
  }

  // The package's files come from a real command: by default one that prints
  // a list written by the test.
  PackageKitUpdater::Installation installation(std::string runningProgram = "/usr/bin/orvelle",
                                               std::vector<std::string> listCommand = {}) const {
    // The default runs cat on the list that SetUp writes.
    if (listCommand.empty()) listCommand = {"cat", fileList.file("orvelle.list")};
    return {"orvelle", "1.0.0-1", std::move(runningProgram), "/usr/bin/orvelle", std::move(listCommand)};
  }

  // The service holds the updater and the fakes by reference. Members are destroyed in reverse
  // order of declaration, so service goes before updater and both go before the fakes.
  void startService(PackageKitUpdater::Installation from) {
    updater = std::make_unique<PackageKitUpdater>(std::move(from));
    service = std::make_unique<PackageSoftwareUpdateService>(*updater, prompt, notifier, restarter, defaults, scheduler);
  }
  // The updater settles its availability asynchronously. Until canCheckForUpdates turns true, a
  // checkForUpdates call is refused.
  void startServiceReady() {
    startService(installation());
    ASSERT_TRUE(spinUntil([&] { return service->canCheckForUpdates(); }, deadline)) << logText();
  }

  std::string logText() const {
    std::string text;
    for (const auto& message : log.messages()) text += message + "\n";
    return text;
  }
  // Matches a whole captured message, not a substring.
  bool logged(const std::string& message) const {
    auto messages = log.messages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
  }

  CapturingLogSink log;
  TemporaryFolder fileList;
  FakeUpdatePrompt prompt;
  FakeUpdateNotifier notifier;
  FakeRestarter restarter;
  InMemoryUserDefaults defaults;
  ManualScheduler scheduler;
  std::unique_ptr<DBusMock> packageKit;
  std::unique_ptr<PackageKitUpdater> updater;
  std::unique_ptr<PackageSoftwareUpdateService> service;
};

// The only orvelle id offered equals the installed 1.0.0-1, and gedit is not Orvelle's package, so
// the check ends "up to date". The "0" argument to RefreshCache means the refresh is not forced.
TEST_F(PackageKitUpdaterTests, ACheckRefreshesThePackageListsAndFindsNothingNewer) {
  startPackageKit();
  offerUpdates({"gedit;44.0-1;amd64;debian", "orvelle;1.0.0-1;amd64;brackwell"});
  startServiceReady();
  service->checkForUpdates();
  ASSERT_TRUE(spinUntil([&] { return !prompt.shown.empty(); }, deadline)) << logText();
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"up to date 1.0.0 (1)"});
  ASSERT_EQ(callsOf("RefreshCache").size(), 1u);
  EXPECT_EQ(callsOf("RefreshCache")[0].arguments, std::vector<std::string>{"0"}) << "no forced refresh";
  EXPECT_EQ(callsOf("GetUpdates").size(), 1u);
  EXPECT_TRUE(callsOf("UpdatePackages").empty());
  EXPECT_TRUE(service->canCheckForUpdates());
}

TEST_F(PackageKitUpdaterTests, AnUpdateFoundIsOfferedAndNotNowInstallsNothing) {
  startPackageKit();
  offerUpdates({"gedit;44.0-2;amd64;debian", ownUpdate});
  startServiceReady();
  service->checkForUpdates();
  // The fake prompt keeps the answer callback in pendingAnswer. While the question is open, no new
  // check may start.
  ASSERT_TRUE(spinUntil([&] { return prompt.pendingAnswer != nullptr; }, deadline)) << logText();
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"ask 1.0.0-2"});
  EXPECT_FALSE(service->canCheckForUpdates());
  prompt.answer(false);
  EXPECT_TRUE(service->canCheckForUpdates());
  // Nothing more arrives from the daemon: a round trip to it has come back first.
  EXPECT_TRUE(spinUntil([&] { return callsOf("GetUpdates").size() == 1; }, deadline));
  EXPECT_TRUE(callsOf("UpdatePackages").empty());
}

TEST_F(PackageKitUpdaterTests, InstallUpdatesExactlyOrvellesPackageFromTrustedSourcesAndOffersTheRestart) {
  startPackageKit();
  offerUpdates({"gedit;44.0-2;amd64;debian", ownUpdate});
  startServiceReady();
  service->checkForUpdates();
  ASSERT_TRUE(spinUntil([&] { return prompt.pendingAnswer != nullptr; }, deadline)) << logText();
  prompt.answer(true);
  // The first answer installs. Progress and then the restart offer follow through the prompt.
  ASSERT_TRUE(spinUntil([&] { return prompt.shown.back() == "restart? 1.0.0-2"; }, deadline)) << logText();

  const auto updates = callsOf("UpdatePackages");
  ASSERT_EQ(updates.size(), 1u);
  // Transaction flags arrive as their numeric bitfield, followed by Orvelle's id alone, without
  // gedit.
  EXPECT_EQ(updates[0].arguments, (std::vector<std::string>{std::to_string(pk_bitfield_value(PK_TRANSACTION_FLAG_ENUM_ONLY_TRUSTED)), ownUpdate})) << "only-trusted, Orvelle alone";
  EXPECT_NE(std::find(prompt.shown.begin(), prompt.shown.end(), "progress 1.0.0-2 50"), prompt.shown.end());
  EXPECT_TRUE(logged("Update to 1.0.0-2 installed."));
  // This second answer accepts the restart offer.
  prompt.answer(true);
  EXPECT_EQ(restarter.restarts, 1);
}

TEST_F(PackageKitUpdaterTests, AFailedInstallIsLoggedAndTheInstalledVersionStays) {
  startPackageKit();
  offerUpdates({ownUpdate});
  packageKit->call("/org/freedesktop/PackageKit", "org.freedesktop.DBus.Mock", "SetFailure",
                   g_variant_new("(sus)", "UpdatePackages", errorNotAuthorized, "Failed to obtain authentication."));
  startServiceReady();
  service->checkForUpdates();
  ASSERT_TRUE(spinUntil([&] { return prompt.pendingAnswer != nullptr; }, deadline)) << logText();
  prompt.answer(true);
  ASSERT_TRUE(spinUntil([&] { return service->canCheckForUpdates(); }, deadline)) << logText();
  // The log keeps the error's enum name and the daemon's detail. The alert repeats them after a
  // sentence that shows the version as "1.0.0 (2)".
  EXPECT_TRUE(logged("Update to 1.0.0-2 failed: not-authorized: Failed to obtain authentication.")) << logText();
  EXPECT_EQ(prompt.shown.back(),
            "failure The update to version 1.0.0 (2) could not be installed: not-authorized: Failed to obtain authentication.");
  EXPECT_EQ(restarter.restarts, 0);

  // Still on the old version: the next check offers the same update again.
  prompt.shown.clear();
  service->checkForUpdates();
  ASSERT_TRUE(spinUntil([&] { return !prompt.shown.empty(); }, deadline)) << logText();
  // A failed install leaves the service idle and still on 1.0.0-1, so the same update is asked
  // about again.
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"ask 1.0.0-2"});
}

// When the refresh fails, GetUpdates is never called. The person is shown the offline wording,
// while the log keeps the daemon's error.
TEST_F(PackageKitUpdaterTests, AFailedRefreshEndsTheCheckWithTheReason) {
  startPackageKit();
  packageKit->call("/org/freedesktop/PackageKit", "org.freedesktop.DBus.Mock", "SetFailure",
                   g_variant_new("(sus)", "RefreshCache", static_cast<guint32>(PK_ERROR_ENUM_NO_NETWORK), "No network connection"));
  startServiceReady();
  service->checkForUpdates();
  ASSERT_TRUE(spinUntil([&] { return !prompt.shown.empty(); }, deadline)) << logText();
  EXPECT_TRUE(logged("Update check failed: refreshing the package lists failed: no-network: No network connection")) << logText();
  // The person reads what happened, not the daemon's code.
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"failure " + PackageSoftwareUpdateService::checkFailureText(
                                                                    UpdateSearchResult::Failure::offline)});
  EXPECT_EQ(prompt.shown[0].find("no-network"), std::string::npos);
  EXPECT_TRUE(callsOf("GetUpdates").empty());
  EXPECT_TRUE(service->canCheckForUpdates());
}

TEST_F(PackageKitUpdaterTests, ATransactionThatNeverEndsIsCancelledAtTheDeadlineAndTheCheckCanStartAgain) {
  startPackageKit();
  // SetStall makes the mock never finish RefreshCache, so only the service's deadline timer can
  // end this check.
  packageKit->call("/org/freedesktop/PackageKit", "org.freedesktop.DBus.Mock", "SetStall", g_variant_new("(s)", "RefreshCache"));
  startServiceReady();
  service->checkForUpdates();
  ASSERT_TRUE(spinUntil([&] { return callsOf("RefreshCache").size() == 1; }, deadline)) << logText();
  EXPECT_FALSE(service->canCheckForUpdates());

  // Advancing the manual scheduler by checkDeadline fires the timeout. The daemon is asked to
  // Cancel, the timed-out text is shown, and checks are allowed again.
  scheduler.advance(PackageSoftwareUpdateService::checkDeadline);
  EXPECT_TRUE(spinUntil([&] { return callsOf("Cancel").size() == 1; }, deadline)) << "the daemon is asked to cancel\n" << logText();
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"failure " + PackageSoftwareUpdateService::checkTimedOutText()});
  EXPECT_TRUE(service->canCheckForUpdates());
  // Whatever the daemon sends for the cancelled transaction reaches no one.
  testing::drainMainContext();
  EXPECT_EQ(prompt.shown.size(), 1u) << logText();

  service->checkForUpdates();
  // A new check sends a fresh refresh rather than waiting on the cancelled one.
  EXPECT_TRUE(spinUntil([&] { return callsOf("RefreshCache").size() == 2; }, deadline)) << logText();
}

TEST_F(PackageKitUpdaterTests, ASecondCheckWhileOneRunsIsRefused) {
  startPackageKit();
  startServiceReady();
  service->checkForUpdates();
  // The second call arrives while the first is still running and is dropped, so there is one
  // refresh and one shown result.
  service->checkForUpdates();
  ASSERT_TRUE(spinUntil([&] { return !prompt.shown.empty(); }, deadline)) << logText();
  EXPECT_EQ(callsOf("RefreshCache").size(), 1u);
  EXPECT_EQ(prompt.shown.size(), 1u);
}

TEST_F(PackageKitUpdaterTests, TheAutomaticCheckRunsOnTheSchedulersTimerAndNotifies) {
  startPackageKit();
  offerUpdates({ownUpdate});
  startServiceReady();
  // An automatic check reports through the notifier and shows nothing in the prompt until the
  // notification is activated.
  scheduler.advance(PackageSoftwareUpdateService::firstAutomaticCheckDelay);
  ASSERT_TRUE(spinUntil([&] { return !notifier.notified.empty(); }, deadline)) << logText();
  EXPECT_EQ(notifier.notified[0].packageId, ownUpdate);
  EXPECT_TRUE(prompt.shown.empty());
  notifier.activate();
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"ask 1.0.0-2"});
  prompt.answer(false);

  // After "Not Now", the next interval runs a second refresh and sends a second notification.
  scheduler.advance(PackageSoftwareUpdateService::automaticCheckInterval);
  EXPECT_TRUE(spinUntil([&] { return notifier.notified.size() == 2; }, deadline)) << logText();
  EXPECT_EQ(callsOf("RefreshCache").size(), 2u);
}

// Each case must log the technical reason, expose the person's wording through unavailableReason,
// and refuse manual and timed checks, even after 48 hours. It must also send the daemon nothing.
// The dpkg cases run the real dpkg-query: one names a package it does not know, and the other
// lists dpkg's own files, which do not include /usr/bin/orvelle.
TEST_F(PackageKitUpdaterTests, UpdatesAreUnavailableWhenTheyCannotWork) {
  struct Case {
    const char* name;
    bool packageKitRuns;
    std::string runningProgram;
    std::string reason;
    std::string personsReason;
    std::vector<std::string> listCommand = {};
  };
  const Case cases[] = {
      {"PackageKit absent", false, "/usr/bin/orvelle", "PackageKit is not installed",
       "Updates need PackageKit, which is not installed. Install the packagekit package to get updates."},
      {"running from a build tree", true, "/home/me/orvelle/build/orvelle",
       "running from /home/me/orvelle/build/orvelle, not from the installed package",
       "This copy of Orvelle was not installed from its package, so it cannot update itself."},
      // Asked of dpkg itself, which knows no such package.
      {"the package manager knows no such package", true, "/usr/bin/orvelle", "the orvelle package is not installed",
       "This copy of Orvelle was not installed from its package, so it cannot update itself.",
       {"dpkg-query", "--listfiles", "orvelle-never-installed"}},
      {"the program belongs to another package", true, "/usr/bin/orvelle",
       "/usr/bin/orvelle does not belong to the orvelle package",
       "This copy of Orvelle was not installed from its package, so it cannot update itself.", {"dpkg-query", "--listfiles", "dpkg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that logged() sees only this case's lines.
    log.clear();
    if (c.packageKitRuns) startPackageKit();
    startService(installation(c.runningProgram, c.listCommand));
    const std::string line = "Software updates are unavailable: " + c.reason;
    ASSERT_TRUE(spinUntil([&] { return logged(line); }, deadline)) << logText();
    EXPECT_EQ(service->unavailableReason(), c.personsReason);
    EXPECT_FALSE(service->canCheckForUpdates());
    service->checkForUpdates();
    scheduler.advance(std::chrono::hours(48));
    EXPECT_TRUE(prompt.shown.empty());
    // When PackageKit was not started, packageKit is null, either from the start or from the reset
    // at the end of the previous case, so the call-log check is skipped.
    if (packageKit) {
      EXPECT_TRUE(calls().empty());
    }
    // Reset in this order so the service lets go of the updater before it is destroyed, and the
    // daemon is gone before the next case starts a new one.
    service.reset();
    updater.reset();
    packageKit.reset();
  }
}

TEST_F(PackageKitUpdaterTests, AnUpdaterDestroyedDuringACheckCallsNothingBack) {
  startPackageKit();
  offerUpdates({ownUpdate});
  auto destroyed = std::make_unique<PackageKitUpdater>(installation());
  bool called = false;
  // findUpdate is called directly, without the service. The callback must not run once its updater
  // has been destroyed, even if the daemon's replies arrive later.
  destroyed->findUpdate([&](UpdateSearchResult) { called = true; });
  ASSERT_TRUE(spinUntil([&] { return callsOf("RefreshCache").size() == 1; }, deadline));
  destroyed.reset();

  // A later check on a second updater ends after everything the daemon sent
  // for the first one.
  PackageKitUpdater later(installation());
  bool laterDone = false;
  // The second check finishes only after the daemon's earlier replies have been processed, so
  // `called` staying false shows they reached no one.
  later.findUpdate([&](UpdateSearchResult) { laterDone = true; });
  ASSERT_TRUE(spinUntil([&] { return laterDone; }, deadline));
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace orvelle
