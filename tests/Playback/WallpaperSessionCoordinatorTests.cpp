/*
 * Drives one session coordinator through fakes. A shared call journal records each collaborator
 * call in order. A manual scheduler holds later-pass tasks and timers that the tests run or
 * advance by hand, and a capturing sink collects log records. The fixture installs preferences,
 * calls start(), and uses changePreferences to run the main-loop pass that applies a change.
 * Preference changes are only reported synchronously and are applied on that later pass. The tests
 * cover start and stop order, skipped equal preferences, recomputing the decision from system
 * conditions, the still-frame timers, interaction mode, subscriptions, and silence after
 * destruction.
 */
#include "Playback/WallpaperSessionCoordinator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/CallJournal.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/FakeApplicationInteraction.h"
#include "fakes/FakeDisplayCoordinator.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeSystemConditions.h"
#include "fakes/FakeSystemWallpaperSynchronizer.h"
#include "fakes/ManualScheduler.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CallJournal;
using testing::CapturingLogSink;
using testing::FakeApplicationInteraction;
using testing::FakeDisplayCoordinator;
using testing::FakePreferencesProvider;
using testing::FakeSystemConditions;
using testing::FakeSystemWallpaperSynchronizer;
using testing::ManualScheduler;
using Strings = std::vector<std::string>;

// One still frame for one fixed display. It serves both as the capture result fed to the display
// fake and as the value the synchronizer is expected to receive.
StillFrames oneFrame() {
  StillFrames frames;
  frames.emplace(DisplayIdentifier("0F1E2D3C-0000-5000-8000-00000000A1B2"), StillImage{4, 2, {0x89, 'P', 'N', 'G'}});
  return frames;
}

class WallpaperSessionCoordinatorTests : public ::testing::Test {
 protected:
  // Two displays, so the count seen after start (2) differs from the 0 reported before start.
  WallpaperSessionCoordinatorTests() { display.displayCountValue = 2; }

  // configure edits a default WallpaperPreferences before it is installed. Installing comes before
  // start() because start applies the current preferences at once, as the journal in the start
  // test shows.
  void startWith(const std::function<void(WallpaperPreferences&)>& configure = {}) {
    WallpaperPreferences initial;
    if (configure) configure(initial);
    preferences.setPreferences(initial);
    session->start();
  }
  // One pass of the main loop: runs the work queued for a later pass.
  void runMainLoopPass() { scheduler.runLaterTasks(); }
  // preferences.change alone only queues the apply; the pass that follows runs it.
  void changePreferences(const std::function<void(WallpaperPreferences&)>& mutate) {
    preferences.change(mutate);
    runMainLoopPass();
  }

  // Both counts are taken from the shared journal by exact entry name, so journal.clear() resets
  // them too.
  [[nodiscard]] int applyCount() const { return journal.count("display.apply"); }
  [[nodiscard]] int captureCount() const { return journal.count("display.captureStillFrames"); }
  // Separates the repeating ten-minute still-frame timer from the one-shot first-frame delay,
  // whose relative order in pendingTimers is not assumed.
  [[nodiscard]] std::vector<std::shared_ptr<ManualScheduler::Entry>> repeatingTimers() const {
    std::vector<std::shared_ptr<ManualScheduler::Entry>> result;
    for (auto& entry : scheduler.pendingTimers()) {
      if (entry->repeating) result.push_back(entry);
    }
    return result;
  }
  // Exact match on the whole message text, so different pause reasons are told apart.
  [[nodiscard]] std::vector<LogRecord> recordsWithMessage(const std::string& message) const {
    std::vector<LogRecord> result;
    for (const auto& record : logs.records) {
      if (record.message == message) result.push_back(record);
    }
    return result;
  }

  CapturingLogSink logs;
  CallJournal journal;
  ManualScheduler scheduler;
  FakePreferencesProvider preferences;
  // Each fake gets the same journal, so calls to different collaborators interleave into one
  // ordered record.
  FakeSystemConditions conditions{&journal};
  FakeDisplayCoordinator display{&journal};
  FakeSystemWallpaperSynchronizer synchronizer{&journal};
  FakeApplicationInteraction interaction{&journal};
  // Declared after every fake it refers to, so it is built after them and destroyed before them;
  // the lifetime test resets it early on purpose.
  std::unique_ptr<WallpaperSessionCoordinator> session =
      std::make_unique<WallpaperSessionCoordinator>(preferences, conditions, display, synchronizer, scheduler, interaction);
};

// --- Construction and start -------------------------------------------------

TEST_F(WallpaperSessionCoordinatorTests, ConstructionStartsNothingAndShowsPlayingOnNoDisplays) {
  // Before start() the coordinator reports playing over zero displays and has touched no
  // collaborator, set no callback and armed no timer.
  EXPECT_EQ(session->playbackDecision(), PlaybackDecision::playing());
  EXPECT_EQ(session->displayCount(), 0);
  EXPECT_FALSE(session->isInteracting());
  EXPECT_TRUE(journal.entries().empty());
  EXPECT_FALSE(conditions.onConditionsChanged);
  EXPECT_TRUE(scheduler.pendingTimers().empty());

  // Nothing is observed before start(): a change goes unnoticed.
  preferences.change([](WallpaperPreferences& p) { p.wallpaperEnabled = false; });
  // Still nothing applied after a pass, because no observation was set up.
  runMainLoopPass();
  EXPECT_EQ(applyCount(), 0);
  EXPECT_EQ(session->playbackDecision(), PlaybackDecision::playing());
}

TEST_F(WallpaperSessionCoordinatorTests, StartRunsItsStepsInOrderAndRestoresOnceWhenSynchronisationIsOff) {
  startWith();

  // With synchronisation off, start registers the condition callback before starting the
  // conditions source. It also restores the original wallpapers before the first apply. The two
  // updatePowerState flags are the on-battery and low-power readings, as the later (true,true)
  // case shows.
  EXPECT_EQ(journal.entries(), (Strings{
                                   "conditions.setOnConditionsChanged",
                                   "conditions.start",
                                   "display.start",
                                   "sync.restoreOriginalWallpapers",
                                   "display.apply",
                                   "display.updatePowerState(false,false)",
                               }));
  EXPECT_EQ(synchronizer.restoreCount, 1);
  EXPECT_EQ(session->displayCount(), 2);
  EXPECT_EQ(session->playbackDecision(), PlaybackDecision::playing());
  // No timers exist while synchronisation is off.
  EXPECT_TRUE(scheduler.pendingTimers().empty());
  // The decision did not change, so nothing is logged.
  EXPECT_TRUE(recordsWithMessage("playback decision: playing").empty());
}

TEST_F(WallpaperSessionCoordinatorTests, StartWithSynchronisationOnStartsStillFramesWithoutRestoring) {
  startWith([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });

  // Synchronisation on at start skips the restore and arms two timers, the first-frame delay and
  // the repeating cadence.
  EXPECT_EQ(synchronizer.restoreCount, 0);
  EXPECT_EQ(repeatingTimers().size(), 1U);
  EXPECT_EQ(scheduler.pendingTimers().size(), 2U);
}

TEST_F(WallpaperSessionCoordinatorTests, StartWithTheWallpaperOffPublishesDisabledAndFreezesTheDisplays) {
  startWith([](WallpaperPreferences& p) { p.wallpaperEnabled = false; });

  // The decision moved from the initial playing to disabled, so it is logged once at info level.
  // The displays are told to stop playing.
  EXPECT_EQ(session->playbackDecision(), PlaybackDecision::disabled());
  EXPECT_TRUE(journal.contains("display.setPlaybackActive(false)"));
  const auto records = recordsWithMessage("playback decision: disabled");
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].category, LogCategory::playbackpolicy);
  EXPECT_EQ(records[0].level, LogLevel::info);
}

// --- Applying preferences ---------------------------------------------------

TEST_F(WallpaperSessionCoordinatorTests, AChangeIsAppliedOnALaterPassWithTheValueThenCurrent) {
  startWith();
  ASSERT_EQ(applyCount(), 1);

  preferences.change([](WallpaperPreferences& p) { p.wallpaperAddress = "https://example.org/a"; });
  // The change is noticed at once, but only one later task is queued; the apply waits for that
  // pass.
  EXPECT_EQ(applyCount(), 1) << "applied within the reporting pass";
  EXPECT_EQ(scheduler.pendingLaterTasks(), 1U);

  // Changes later in the same pass are applied together.
  preferences.change([](WallpaperPreferences& p) { p.wallpaperAddress = "https://example.org/b"; });
  preferences.change([](WallpaperPreferences& p) { p.pauseWhenOnBattery = true; });
  runMainLoopPass();
  ASSERT_EQ(applyCount(), 2);
  EXPECT_EQ(display.appliedPreferences.back().wallpaperAddress, "https://example.org/b");
  EXPECT_TRUE(display.appliedPreferences.back().pauseWhenOnBattery);

  // Observation was re-armed: the next change is applied too.
  changePreferences([](WallpaperPreferences& p) { p.wallpaperAddress = "https://example.org/c"; });
  ASSERT_EQ(applyCount(), 3);
  EXPECT_EQ(display.appliedPreferences.back().wallpaperAddress, "https://example.org/c");
}

// Each case ends its pass with the same value as the last one applied. Nothing is applied,
// journalled or scheduled, and toggling twice returns to the start.
TEST_F(WallpaperSessionCoordinatorTests, AValueEqualToTheLastAppliedOneIsNotApplied) {
  struct Case {
    const char* name;
    std::function<void(FakePreferencesProvider&)> changeWithinOnePass;
  };
  const std::vector<Case> cases = {
      {"assigning the value already held", [](FakePreferencesProvider& p) { p.setPreferences(p.preferences()); }},
      {"in-place change to the same value", [](FakePreferencesProvider& p) { p.change([](WallpaperPreferences& w) { w.userPaused = false; }); }},
      {"toggling twice", [](FakePreferencesProvider& p) {
         p.change([](WallpaperPreferences& w) { w.synchronizeSystemWallpaper = !w.synchronizeSystemWallpaper; });
         p.change([](WallpaperPreferences& w) { w.synchronizeSystemWallpaper = !w.synchronizeSystemWallpaper; });
       }},
  };
  startWith();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so each case's checks see only its own calls.
    journal.clear();
    c.changeWithinOnePass(preferences);
    runMainLoopPass();
    EXPECT_EQ(applyCount(), 0);
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_TRUE(scheduler.pendingTimers().empty());
  }

  // Still observing after the skipped ones.
  changePreferences([](WallpaperPreferences& p) { p.menuBarIconVisible = false; });
  EXPECT_EQ(applyCount(), 1);
}

TEST_F(WallpaperSessionCoordinatorTests, ChangingOnlyTheReloadIntervalIsHandedToTheDisplays) {
  startWith();
  // The whole preferences value is handed over, equal to defaults except for the one field
  // changed.
  changePreferences([](WallpaperPreferences& p) { p.reloadIntervalInMinutes = 15; });

  ASSERT_EQ(display.appliedPreferences.size(), 2U);
  WallpaperPreferences expected;
  expected.reloadIntervalInMinutes = 15;
  EXPECT_EQ(display.appliedPreferences.back(), expected);
}

// --- Recomputing the decision -----------------------------------------------

TEST_F(WallpaperSessionCoordinatorTests, AConditionChangeRecomputesReadingTheConditionsInOrder) {
  startWith();
  journal.clear();
  conditions.reads.clear();
  int decisionReports = 0;
  auto subscription = session->subscribeToPlaybackDecision([&] { ++decisionReports; });

  conditions.screenLockedValue = true;
  // One condition callback reads the decision inputs in a fixed order. It then reads onBattery and
  // lowPowerModeEnabled again for the power-state update, which comes before setPlaybackActive.
  conditions.notifyConditionsChanged();

  EXPECT_EQ(conditions.reads, (Strings{"screensAsleep", "screenLocked", "sessionActive", "onBattery", "lowPowerModeEnabled",
                                       "thermalStateIsSerious", "onBattery", "lowPowerModeEnabled"}));
  EXPECT_EQ(session->playbackDecision(), PlaybackDecision::paused(PlaybackPauseReason::screenLocked));
  EXPECT_EQ(journal.entries(), (Strings{"display.updatePowerState(false,false)", "display.setPlaybackActive(false)"}));
  EXPECT_EQ(decisionReports, 1);
  // The pause reason appears in the log message in its qualified enum form.
  const auto records = recordsWithMessage("playback decision: paused(Orvelle.PlaybackPauseReason.screenLocked)");
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].category, LogCategory::playbackpolicy);
  EXPECT_EQ(records[0].level, LogLevel::info);

  conditions.screenLockedValue = false;
  // Unlocking returns to playing and tells the displays to run. This is the first "playing" log,
  // since start did not log an unchanged decision.
  conditions.notifyConditionsChanged();
  EXPECT_EQ(session->playbackDecision(), PlaybackDecision::playing());
  EXPECT_EQ(journal.entries().back(), "display.setPlaybackActive(true)");
  EXPECT_EQ(logs.count("playback decision: playing"), 1);
}

TEST_F(WallpaperSessionCoordinatorTests, AConditionCallbackThatChangesNothingStillRefreshesPowerStateAndDisplayCount) {
  // pauseInLowPowerMode off and pauseWhenOnBattery left at its default mean neither power flag can
  // pause here.
  startWith([](WallpaperPreferences& p) { p.pauseInLowPowerMode = false; });
  journal.clear();
  logs.clear();
  int decisionReports = 0;
  int countReports = 0;
  auto decisionSubscription = session->subscribeToPlaybackDecision([&] { ++decisionReports; });
  auto countSubscription = session->subscribeToDisplayCount([&] { ++countReports; });

  // Neither power preference is on: still playing.
  conditions.onBatteryValue = true;
  conditions.lowPowerModeEnabledValue = true;
  conditions.notifyConditionsChanged();
  display.displayCountValue = 3;
  conditions.notifyConditionsChanged();

  // Each callback pushes the power state even when the decision is unchanged. Only the display
  // count change from 2 to 3 is reported, and nothing is logged.
  EXPECT_EQ(journal.entries(), (Strings{"display.updatePowerState(true,true)", "display.updatePowerState(true,true)"}));
  EXPECT_EQ(session->displayCount(), 3);
  EXPECT_EQ(countReports, 1);
  EXPECT_EQ(decisionReports, 0);
  EXPECT_TRUE(logs.records.empty());
}

TEST_F(WallpaperSessionCoordinatorTests, TogglePauseOverAScreenLockSwitchesBetweenTheTwoReasons) {
  startWith();
  conditions.screenLockedValue = true;
  conditions.notifyConditionsChanged();
  ASSERT_EQ(session->playbackDecision(), PlaybackDecision::paused(PlaybackPauseReason::screenLocked));

  // togglePause writes through the preferences provider at once (modifyCount), but the decision
  // changes only after the pass applies it.
  session->togglePause();
  EXPECT_EQ(preferences.modifyCount, 1);
  EXPECT_TRUE(preferences.preferences().userPaused);
  runMainLoopPass();
  // With both the lock and the user pause in force, the user pause is the reason reported.
  EXPECT_EQ(session->playbackDecision(), PlaybackDecision::paused(PlaybackPauseReason::userPaused));
  EXPECT_TRUE(display.appliedPreferences.back().userPaused);

  session->togglePause();
  EXPECT_EQ(preferences.modifyCount, 2);
  EXPECT_FALSE(preferences.preferences().userPaused);
  runMainLoopPass();
  // Unpausing while still locked falls back to the lock reason, which is logged a second time. The
  // decision never becomes playing in between.
  EXPECT_EQ(session->playbackDecision(), PlaybackDecision::paused(PlaybackPauseReason::screenLocked));
  EXPECT_EQ(logs.count("playback decision: paused(Orvelle.PlaybackPauseReason.userPaused)"), 1);
  EXPECT_EQ(logs.count("playback decision: paused(Orvelle.PlaybackPauseReason.screenLocked)"), 2);
  // Paused throughout: the displays were never told to run.
  EXPECT_FALSE(journal.contains("display.setPlaybackActive(true)"));
}

TEST_F(WallpaperSessionCoordinatorTests, ReloadWallpaperReloadsEveryDisplay) {
  startWith();
  journal.clear();
  session->reloadWallpaper();
  // Reload goes straight to the displays as one call.
  EXPECT_EQ(journal.entries(), Strings{"display.reloadAll"});
}

// --- Still frames -----------------------------------------------------------

TEST_F(WallpaperSessionCoordinatorTests, StillFramesComeTwentySecondsAfterSwitchOnAndThenEveryTenMinutes) {
  startWith();
  changePreferences([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });

  const auto timers = scheduler.pendingTimers();
  ASSERT_EQ(timers.size(), 2U);
  // Timers are told apart by the repeating flag rather than by position.
  const auto first = timers[0]->repeating ? timers[1] : timers[0];
  const auto repeating = timers[0]->repeating ? timers[0] : timers[1];
  // The first frame waits 20 s on the continuous clock. The cadence is 600 s with 60 s tolerance.
  EXPECT_EQ(first->interval, Duration(20s));
  EXPECT_EQ(first->clock, SchedulerClock::continuous);
  EXPECT_TRUE(repeating->repeating);
  EXPECT_EQ(repeating->interval, Duration(600s));
  EXPECT_EQ(repeating->tolerance, Duration(60s));

  scheduler.advance(19s);
  EXPECT_EQ(captureCount(), 0);
  // Capture starts at exactly 20 s. Its result arrives only when the fake completes it, and the
  // frames then go to the synchronizer unchanged.
  scheduler.advance(1s);
  EXPECT_EQ(captureCount(), 1);
  display.completeCapture(oneFrame());
  ASSERT_EQ(synchronizer.appliedFrames.size(), 1U);
  EXPECT_EQ(synchronizer.appliedFrames[0], oneFrame());

  scheduler.advance(579s);
  EXPECT_EQ(captureCount(), 1);
  // 19 + 1 + 579 + 1 = 600 s: the cadence counts from switch-on, not from the first frame.
  scheduler.advance(1s);  // 600 s after switch-on
  EXPECT_EQ(captureCount(), 2);
  display.completeCapture(oneFrame());
  scheduler.advance(600s);
  EXPECT_EQ(captureCount(), 3);
  display.completeCapture(oneFrame());
  EXPECT_EQ(synchronizer.appliedFrames.size(), 3U);
  // The single restore is the one at start, when synchronisation was still off.
  EXPECT_EQ(synchronizer.restoreCount, 1) << "only the one at start";
}

TEST_F(WallpaperSessionCoordinatorTests, SwitchingOffWithinTheFirstTwentySecondsCancelsTheFirstFrameAndRestoresAtOnce) {
  startWith();
  changePreferences([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });
  scheduler.advance(10s);
  ASSERT_EQ(synchronizer.restoreCount, 1);

  // Switching off at 10 s cancels both timers and restores at once (second restore). Nothing is
  // captured even 2000 s later.
  changePreferences([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = false; });
  EXPECT_EQ(synchronizer.restoreCount, 2);
  EXPECT_TRUE(scheduler.pendingTimers().empty());

  scheduler.advance(2000s);
  EXPECT_EQ(captureCount(), 0);
  EXPECT_EQ(synchronizer.restoreCount, 2);
}

TEST_F(WallpaperSessionCoordinatorTests, SwitchingOnAgainRestartsTheFirstFrameDelay) {
  startWith();
  changePreferences([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });
  scheduler.advance(15s);
  changePreferences([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = false; });
  // Off then on again discards the old timers. The first-frame delay starts anew, giving a capture
  // 20 s after the second switch-on rather than 5 s later.
  changePreferences([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });
  EXPECT_EQ(scheduler.pendingTimers().size(), 2U);

  scheduler.advance(19s);
  EXPECT_EQ(captureCount(), 0);
  scheduler.advance(1s);
  EXPECT_EQ(captureCount(), 1);
}

// Each case needs synchronisation on from start with its own conditions, so it builds a fresh
// coordinator and fakes. Only the display fake journals.
TEST_F(WallpaperSessionCoordinatorTests, StillFramesAreTakenWhilePausedButNotWhileDisabled) {
  struct Case {
    const char* name;
    std::function<void(WallpaperPreferences&, FakeSystemConditions&)> setUp;
    PlaybackDecision expectedDecision;
    int expectedCaptures;
  };
  const std::vector<Case> cases = {
      {"playing", [](WallpaperPreferences&, FakeSystemConditions&) {}, PlaybackDecision::playing(), 1},
      {"paused by the user", [](WallpaperPreferences& p, FakeSystemConditions&) { p.userPaused = true; },
       PlaybackDecision::paused(PlaybackPauseReason::userPaused), 1},
      {"paused by a lock", [](WallpaperPreferences&, FakeSystemConditions& c) { c.screenLockedValue = true; },
       PlaybackDecision::paused(PlaybackPauseReason::screenLocked), 1},
      {"disabled", [](WallpaperPreferences& p, FakeSystemConditions&) { p.wallpaperEnabled = false; },
       PlaybackDecision::disabled(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallJournal caseJournal;
    ManualScheduler caseScheduler;
    FakePreferencesProvider casePreferences;
    FakeSystemConditions caseConditions;
    FakeDisplayCoordinator caseDisplay{&caseJournal};
    FakeSystemWallpaperSynchronizer caseSynchronizer;
    FakeApplicationInteraction caseInteraction;
    WallpaperPreferences initial;
    initial.synchronizeSystemWallpaper = true;
    c.setUp(initial, caseConditions);
    casePreferences.setPreferences(initial);
    WallpaperSessionCoordinator coordinator(casePreferences, caseConditions, caseDisplay, caseSynchronizer, caseScheduler,
                                            caseInteraction);
    coordinator.start();
    EXPECT_EQ(coordinator.playbackDecision(), c.expectedDecision);

    // At 20 s the first frame is taken while playing or paused, never while disabled.
    caseScheduler.advance(20s);
    EXPECT_EQ(caseJournal.count("display.captureStillFrames"), c.expectedCaptures);
    caseScheduler.advance(600s);
    // At 620 s the 600 s cadence has fired once more, doubling the count; disabled stays at 0.
    EXPECT_EQ(caseJournal.count("display.captureStillFrames"), 2 * c.expectedCaptures);
  }
}

TEST_F(WallpaperSessionCoordinatorTests, AnEmptyCaptureLeavesTheDesktopPicturesAlone) {
  startWith([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });
  scheduler.advance(20s);
  ASSERT_EQ(display.pendingCaptures.size(), 1U);
  // An empty capture result leaves the synchronizer uncalled.
  display.completeCapture({});
  EXPECT_FALSE(journal.contains("sync.applyStillFrames"));
}

TEST_F(WallpaperSessionCoordinatorTests, OtherWorkRunsWhileACaptureIsPending) {
  startWith([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });
  scheduler.advance(20s);
  ASSERT_EQ(display.pendingCaptures.size(), 1U);

  // Conditions, preferences and interaction are all handled while the capture is outstanding.
  conditions.screenLockedValue = true;
  conditions.notifyConditionsChanged();
  changePreferences([](WallpaperPreferences& p) { p.wallpaperAddress = "https://example.org/x"; });
  session->setInteracting(true);
  EXPECT_EQ(session->playbackDecision(), PlaybackDecision::paused(PlaybackPauseReason::screenLocked));
  EXPECT_EQ(applyCount(), 2);

  // The late result is still applied, even though the decision is now paused.
  display.completeCapture(oneFrame());
  EXPECT_EQ(synchronizer.appliedFrames.size(), 1U);
}

TEST_F(WallpaperSessionCoordinatorTests, FramesArrivingAfterSynchronisationWasSwitchedOffAreDropped) {
  startWith([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });
  scheduler.advance(20s);
  ASSERT_EQ(display.pendingCaptures.size(), 1U);

  // This restore is the only one, because start with synchronisation on did not restore.
  changePreferences([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = false; });
  ASSERT_EQ(synchronizer.restoreCount, 1);
  // Frames completing after switch-off are dropped, so they cannot overwrite the pictures just
  // restored.
  display.completeCapture(oneFrame());

  // The user's pictures, just restored, stay.
  EXPECT_TRUE(synchronizer.appliedFrames.empty());
}

TEST_F(WallpaperSessionCoordinatorTests, FramesArrivingAfterStopAreDropped) {
  startWith([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });
  scheduler.advance(20s);
  ASSERT_EQ(display.pendingCaptures.size(), 1U);

  // stop restores once, because synchronisation was on; the capture finishing later is dropped.
  session->stop();
  ASSERT_EQ(synchronizer.restoreCount, 1);
  display.completeCapture(oneFrame());
  EXPECT_TRUE(synchronizer.appliedFrames.empty());
}

// --- Interaction mode -------------------------------------------------------

TEST_F(WallpaperSessionCoordinatorTests, EnteringInteractionActivatesTakesInputAndWatchesForTheWayOut) {
  startWith();
  journal.clear();
  int reports = 0;
  auto subscription = session->subscribeToIsInteracting([&] { ++reports; });

  // Entering activates the application, makes the displays interactive, then installs an Escape
  // monitor and a deactivation observer. The state change is reported once.
  session->setInteracting(true);

  EXPECT_TRUE(session->isInteracting());
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(journal.entries(), (Strings{"app.activate", "display.setInteractive(true)", "app.monitorEscapeKey",
                                        "app.observeApplicationDeactivation"}));
  EXPECT_EQ(interaction.escapeMonitorCount(), 1U);
  EXPECT_EQ(interaction.deactivationObserverCount(), 1U);
  const auto records = recordsWithMessage("interaction mode entered");
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].category, LogCategory::lifecycle);
  EXPECT_EQ(records[0].level, LogLevel::info);

  // Entering again changes nothing.
  session->setInteracting(true);
  EXPECT_EQ(journal.count("app.activate"), 1);
  EXPECT_EQ(logs.count("interaction mode entered"), 1);
}

TEST_F(WallpaperSessionCoordinatorTests, InteractionEndsByEscapeDeactivationOrTheMenu) {
  struct Case {
    const char* name;
    std::function<void(WallpaperSessionCoordinator&, FakeApplicationInteraction&)> leave;
    bool escapeSwallowed;
  };
  const std::vector<Case> cases = {
      {"Escape", [](WallpaperSessionCoordinator&, FakeApplicationInteraction& app) { EXPECT_FALSE(app.pressEscape()); }, true},
      {"another application", [](WallpaperSessionCoordinator&, FakeApplicationInteraction& app) { app.deactivate(); }, false},
      {"the menu", [](WallpaperSessionCoordinator& s, FakeApplicationInteraction&) { s.setInteracting(false); }, false},
  };
  startWith();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setInteracting(true);
    journal.clear();
    logs.clear();

    c.leave(*session, interaction);

    EXPECT_FALSE(session->isInteracting());
    // All three ways out make only the one display call, remove both the monitor and the observer,
    // and log once at info level.
    EXPECT_EQ(journal.entries(), Strings{"display.setInteractive(false)"});
    EXPECT_EQ(interaction.escapeMonitorCount(), 0U);
    EXPECT_EQ(interaction.deactivationObserverCount(), 0U);
    const auto records = recordsWithMessage("interaction mode left");
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].category, LogCategory::lifecycle);
    EXPECT_EQ(records[0].level, LogLevel::info);

    // Out of interaction mode, Escape reaches the page again and deactivation does nothing.
    EXPECT_TRUE(interaction.pressEscape());
    interaction.deactivate();
    EXPECT_EQ(logs.count("interaction mode left"), 1);
  }
}

TEST_F(WallpaperSessionCoordinatorTests, LeavingWhenNotInteractingDoesNothing) {
  startWith();
  journal.clear();
  logs.clear();
  int reports = 0;
  auto subscription = session->subscribeToIsInteracting([&] { ++reports; });

  // Leaving when not interacting calls nothing, logs nothing and reports nothing.
  session->setInteracting(false);

  EXPECT_TRUE(journal.entries().empty());
  EXPECT_TRUE(logs.records.empty());
  EXPECT_EQ(reports, 0);
}

TEST_F(WallpaperSessionCoordinatorTests, ARefusedKeyMonitorStillLetsInteractionEndOtherwise) {
  // The fake refuses to install the key monitor. Entry still succeeds and the deactivation
  // observer still works as a way out.
  interaction.refuseKeyMonitor = true;
  startWith();
  session->setInteracting(true);
  EXPECT_TRUE(session->isInteracting());
  EXPECT_TRUE(logs.contains("interaction mode entered"));

  EXPECT_TRUE(interaction.pressEscape()) << "no monitor: Escape reaches the page";
  EXPECT_TRUE(session->isInteracting());

  interaction.deactivate();
  EXPECT_FALSE(session->isInteracting());
}

// --- Stop -------------------------------------------------------------------

TEST_F(WallpaperSessionCoordinatorTests, StopLeavesInteractionEndsTheTimerRestoresAndRemovesTheWindows) {
  startWith([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });
  session->setInteracting(true);
  journal.clear();
  // Starts away from 0 so the check fails if restore is never called.
  std::size_t repeatingTimersAtRestore = 99;
  synchronizer.onRestore = [&] { repeatingTimersAtRestore = repeatingTimers().size(); };

  session->stop();

  // stop leaves interaction first, then restores, then stops the displays. The repeating timer is
  // already cancelled when restore runs.
  EXPECT_EQ(journal.entries(), (Strings{"display.setInteractive(false)", "sync.restoreOriginalWallpapers", "display.stop"}));
  EXPECT_EQ(repeatingTimersAtRestore, 0U);
  EXPECT_FALSE(session->isInteracting());
  EXPECT_TRUE(logs.contains("interaction mode left"));
}

TEST_F(WallpaperSessionCoordinatorTests, StopWithSynchronisationOffLeavesThePicturesAlone) {
  startWith();
  journal.clear();
  logs.clear();

  session->stop();

  // With synchronisation off and no interaction, stop only stops the displays.
  EXPECT_EQ(journal.entries(), Strings{"display.stop"});
  EXPECT_TRUE(logs.records.empty()) << "not interacting: nothing to leave";
}

// --- Observable state -------------------------------------------------------

TEST_F(WallpaperSessionCoordinatorTests, TheCombinedSubscriptionHearsEachChangeUntilItEnds) {
  startWith();
  int reports = 0;
  // Fires on any change to the decision, the interaction state or the display count.
  auto subscription = session->subscribe([&] { ++reports; });

  conditions.notifyConditionsChanged();  // nothing changed
  EXPECT_EQ(reports, 0);
  conditions.screensAsleepValue = true;
  conditions.notifyConditionsChanged();
  session->setInteracting(true);
  display.displayCountValue = 1;
  conditions.notifyConditionsChanged();
  // Three reports: screens asleep (decision), interaction entered, and the count going from 2 to
  // 1. The count change comes with no new decision.
  EXPECT_EQ(reports, 3);

  // Dropping the subscription ends the reports.
  subscription.reset();
  session->setInteracting(false);
  EXPECT_EQ(reports, 3);
}

// --- Lifetime ---------------------------------------------------------------

TEST_F(WallpaperSessionCoordinatorTests, NothingReachesADestroyedCoordinator) {
  // Interaction, a pending capture and a queued apply are all live when the coordinator is
  // destroyed.
  startWith([](WallpaperPreferences& p) { p.synchronizeSystemWallpaper = true; });
  session->setInteracting(true);
  scheduler.advance(20s);
  ASSERT_EQ(display.pendingCaptures.size(), 1U);
  preferences.change([](WallpaperPreferences& p) { p.wallpaperAddress = "https://example.org/late"; });
  ASSERT_EQ(scheduler.pendingLaterTasks(), 1U);
  journal.clear();
  logs.clear();

  session.reset();

  // Destruction cancels every timer and removes the Escape monitor and the deactivation observer.
  EXPECT_TRUE(scheduler.pendingTimers().empty());
  EXPECT_EQ(interaction.escapeMonitorCount(), 0U);
  EXPECT_EQ(interaction.deactivationObserverCount(), 0U);

  // Whatever the collaborators still hold does nothing now.
  runMainLoopPass();
  display.completeCapture(oneFrame());
  conditions.screenLockedValue = true;
  conditions.notifyConditionsChanged();
  preferences.change([](WallpaperPreferences& p) { p.userPaused = true; });
  scheduler.advance(1200s);

  EXPECT_TRUE(journal.entries().empty());
  EXPECT_TRUE(synchronizer.appliedFrames.empty());
  EXPECT_TRUE(logs.records.empty());
}

TEST_F(WallpaperSessionCoordinatorTests, AQueuedApplyThatOutlivesItsCancellationDoesNothing) {
  // A scheduler that cannot withdraw work already queued: the task itself must check.
  class QueueingScheduler final : public Scheduler {
   public:
    ScheduledTaskHandle scheduleRepeating(Duration, Duration, std::function<void()>) override { return nullptr; }
    ScheduledTaskHandle scheduleAfter(Duration, SchedulerClock, std::function<void()>) override { return nullptr; }
    ScheduledTaskHandle runLater(std::function<void()> action) override {
      queued.push_back(std::move(action));
      return nullptr;
    }
    std::vector<std::function<void()>> queued;
  };
  QueueingScheduler queueing;
  auto coordinator =
      std::make_unique<WallpaperSessionCoordinator>(preferences, conditions, display, synchronizer, queueing, interaction);
  coordinator->start();
  preferences.change([](WallpaperPreferences& p) { p.wallpaperEnabled = false; });
  ASSERT_EQ(queueing.queued.size(), 1U);
  journal.clear();

  coordinator.reset();
  // The queued apply runs after the coordinator is gone and must not reach the displays.
  queueing.queued[0]();

  EXPECT_TRUE(journal.entries().empty());
}

}  // namespace
}  // namespace orvelle
