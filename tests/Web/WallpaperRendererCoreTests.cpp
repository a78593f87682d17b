/*
 * Exercises WallpaperRendererCore by driving it with the callbacks a web engine would send (start,
 * commit, finish, fail, stop, process end) and checking what it asks of a recording fake web view,
 * what it logs and which timers it leaves pending. FakeWebView holds snapshot, script and drawing
 * completions until a test releases them, and ManualScheduler moves time only when advanced, so
 * each test fixes the order in which things arrive. The tests cover fallback to the built-in page
 * with minute retries and hourly log quieting, load timeouts, crash reloads, pausing and covering
 * behind a still frame, cross-fades, environment delivery, and navigation and response policy. A
 * derived fixture adds a PausedPageFreezer to check when a paused page's process is held and let
 * go.
 */
#include "Web/WallpaperRendererCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/FakeProcessFreezing.h"
#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"
#include "fakes/TracedProcessAccounting.h"
#include "Energy/PausedPageFreezer.h"
#include "Web/PageScripts.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CapturingLogSink;
using testing::ManualScheduler;

// A frame whose encoded image uses tag_ for both of its first two fields and for its single byte,
// so tests can tell frames apart by the width of a captured still image.
class FakeFrame final : public WallpaperFrame {
 public:
  explicit FakeFrame(int tag) : tag_(tag) {}
  // Completes inside the call, so a still capture that reaches this frame is finished before
  // captureStillFrame returns; the tests check the result right after the call.
  void encodeImage(std::function<void(std::optional<StillImage>)> completion) const override {
    completion(StillImage{tag_, tag_, {static_cast<std::uint8_t>(tag_)}});
  }

 private:
  int tag_;
};

// Records what the logic asks of the web view; snapshots complete when the test says so.
class FakeWebView final : public WallpaperWebView {
 public:
  // Network addresses are expected as "request <address>". Loading is set so that a timeout sees
  // an active load until stop or the test clears it.
  void loadRequest(const std::string& address) override {
    calls.push_back("request " + address);
    loading = true;
  }
  // File addresses are expected as "file <address> in <folder>", so a test can check the folder
  // the core derived for the page.
  void loadFile(const std::string& address, const std::string& folder) override {
    calls.push_back("file " + address + " in " + folder);
    loading = true;
  }
  // Clears loading as a real stop would, so a later timeout or stop pass sees nothing in flight.
  void stopLoading() override {
    calls.push_back("stop");
    loading = false;
  }
  [[nodiscard]] bool isLoading() const override { return loading; }
  // Keeps only the last pair. Tests compare it with bridgeScript and mediaSilencingScript, and
  // clear it to see whether an update replaced it.
  void setPageScripts(const std::string& mainFrameScript, const std::string& allFramesScript) override {
    pageScripts = {mainFrameScript, allFramesScript};
  }
  // The script text is recorded at once, but its finished callback waits in scriptsRunning until
  // finishScripts. This lets a test keep a script running while it sends other calls to the core.
  void evaluateInMainFrame(const std::string& script, std::function<void()> finished) override {
    scripts.push_back(script);
    scriptsRunning.push_back(std::move(finished));
  }
  // std::exchange empties the list before the callbacks run, so a callback that evaluates another
  // script adds to a fresh list instead of the one being walked.
  void finishScripts() {
    for (auto& finished : std::exchange(scriptsRunning, {})) finished();
  }
  // Completions queue in request order and completeSnapshot answers the oldest, so a test can
  // deliver a stale snapshot from an earlier pause before a newer one.
  void takeSnapshot(std::function<void(WallpaperFramePtr)> completion) override {
    snapshots.push_back(std::move(completion));
  }
  void setWebViewHidden(bool hidden) override { webViewHidden = hidden; }
  [[nodiscard]] bool isWebViewHidden() const override { return webViewHidden; }
  // Draw notifications also wait until the test calls finishDrawing, which lets tests check what
  // the core keeps on screen before the page has drawn.
  void whenPageDrawn(std::function<void()> drawn) override { drawings.push_back(std::move(drawn)); }
  void finishDrawing() {
    for (auto& drawn : std::exchange(drawings, {})) drawn();
  }
  // A null frame still counts as shown: the core puts up a black frame when a snapshot failed, and
  // tests check both the flag and the pointer.
  void showPausedFrame(WallpaperFramePtr frame) override {
    pausedFrameShown = true;
    pausedFrame = std::move(frame);
  }
  void hidePausedFrame() override {
    pausedFrameShown = false;
    pausedFrame.reset();
  }
  // The fade ends at once here, as the real one does after `duration`.
  void fadeOutPausedFrame(Duration duration) override {
    fades.push_back(duration);
    hidePausedFrame();
  }
  // Each call is appended, so tests compare the whole sequence of suspend and resume requests
  // rather than only the last state.
  void setAllMediaPlaybackSuspended(bool suspended) override { mediaSuspended.push_back(suspended); }
  // Returns `current`, which policy tests set directly to stand for the page now on screen.
  [[nodiscard]] std::optional<std::string> currentAddress() const override { return current; }

  // Needs at least one pending snapshot. The completion is moved out and erased before it runs, so
  // a callback that asks for another snapshot queues it cleanly.
  void completeSnapshot(WallpaperFramePtr frame) {
    auto completion = std::move(snapshots.front());
    snapshots.erase(snapshots.begin());
    completion(std::move(frame));
  }
  // Returns the calls since the last take and clears them, so each expectation covers only what
  // the steps in between caused.
  std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::vector<std::string> scripts;
  std::vector<std::function<void()>> scriptsRunning;
  std::vector<std::function<void(WallpaperFramePtr)>> snapshots;
  std::vector<std::function<void()>> drawings;
  bool webViewHidden = false;
  bool pausedFrameShown = false;
  WallpaperFramePtr pausedFrame;
  std::vector<bool> mediaSuspended;
  std::vector<Duration> fades;
  std::optional<std::string> current;
  // Set by loads and cleared by stop; tests also clear it by hand to stand for the engine ending a
  // load without a report.
  bool loading = false;
  std::pair<std::string, std::string> pageScripts;
};

// The fallback page. Being a file address, it loads through loadFile with the folder cut after its
// last slash, as the expected calls show.
const std::string builtIn = "file:///usr/share/orvelle/BuiltInWallpaper.html";
const std::string page = "https://example.com/wall";
// A failure with the first field false, which the tests treat as not a cancellation; its message
// is the text that ends the expected log lines.
const WallpaperLoadError offline{false, "Could not connect"};

// Members are declared in the order they must be built: the launcher needs the opener and the
// scheduler, and the core needs the view, scheduler and launcher. Reverse destruction then ends
// the core before the view it calls.
class WallpaperRendererCoreTests : public ::testing::Test {
 protected:
  // The event script the core is expected to evaluate on pause; the payload is JSON null.
  std::string pauseScript() const { return eventDeliveryScript("pause", "null"); }
  std::string resumeScript() const { return eventDeliveryScript("resume", "null"); }

  CapturingLogSink log;
  ManualScheduler scheduler;
  FakeWebView webView;
  testing::RecordingUrlOpener opener;
  ExternalAddressLauncher launcher{opener, scheduler};
  // Starts with an empty environment and the built-in address as its fallback; tests that need
  // other arguments build their own renderer.
  WallpaperRendererCore core{webView, scheduler, launcher, WallpaperEnvironment{}, builtIn};
};

// Network addresses use loadRequest. A file address, whose scheme may be in any case, uses
// loadFile with the folder cut after the last slash and before the query, keeping the case:
// ".../walls/index.html?x=1" gives ".../walls/".
TEST_F(WallpaperRendererCoreTests, NetworkAndFileAddressesLoadTheirOwnWay) {
  core.load(page);
  core.load("FILE:///home/me/walls/index.html?x=1");
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page,
                                                           "file FILE:///home/me/walls/index.html?x=1 in FILE:///home/me/walls/"}));
  EXPECT_FALSE(core.isShowingFallback());
  EXPECT_EQ(core.requestedAddress(), "FILE:///home/me/walls/index.html?x=1");
}

// A provisional failure loads the fallback from its folder, logs the reason, and leaves two
// timers: a 60 s retry on the continuous clock and a one-hour log quiet period. The retry requests
// the page again and ends the fallback state.
TEST_F(WallpaperRendererCoreTests, AFailedAddressShowsTheBuiltInPageAndIsRetriedEveryMinute) {
  core.load(page);
  core.didFailProvisionalNavigation(offline);
  EXPECT_TRUE(core.isShowingFallback());
  EXPECT_TRUE(log.contains("wallpaper failed to load, showing built-in wallpaper: Could not connect"));
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page, "file " + builtIn + " in file:///usr/share/orvelle/"}));
  core.didCommitNavigation();
  core.didFinishNavigation();

  // The retry, and the hour in which the same failure is not logged again.
  auto timers = scheduler.pendingTimers();
  ASSERT_EQ(timers.size(), 2u);
  // Sorted by interval so the checks do not depend on the order in which the scheduler lists its
  // timers.
  std::sort(timers.begin(), timers.end(), [](const auto& a, const auto& b) { return a->interval < b->interval; });
  EXPECT_EQ(timers[0]->interval, 60s);
  EXPECT_EQ(timers[0]->clock, SchedulerClock::continuous);
  EXPECT_EQ(timers[1]->interval, 1h);

  // At 59 s the retry has not fired; the remaining second brings it to exactly 60 s.
  scheduler.advance(59s);
  EXPECT_TRUE(webView.takeCalls().empty());
  scheduler.advance(1s);
  EXPECT_TRUE(log.contains("retrying wallpaper address after load failure"));
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page}));
  EXPECT_FALSE(core.isShowingFallback());

  // Once the retry commits and finishes, no further retry is expected: ten quiet minutes pass with
  // no calls.
  core.didCommitNavigation();
  core.didFinishNavigation();
  scheduler.advance(10min);
  EXPECT_TRUE(webView.takeCalls().empty());
}

// The built-in page stays on screen (and keeps its animation) while a retry
// fails; only the next retry is scheduled.
TEST_F(WallpaperRendererCoreTests, AFailedRetryKeepsTheRunningBuiltInPage) {
  // Sets the fallback in place and then discards the calls, so the loop below sees only the
  // retries.
  core.load(page);
  core.didFailProvisionalNavigation(offline);
  core.didCommitNavigation();
  core.didFinishNavigation();
  webView.takeCalls();

  // Each round fires one retry and fails it. No call follows the failure because the fallback is
  // still on screen, while a new retry is still pending.
  for (int retry = 0; retry < 3; ++retry) {
    scheduler.advance(60s);
    EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page}));
    core.didFailProvisionalNavigation(offline);
    EXPECT_TRUE(webView.takeCalls().empty()) << "the built-in page was loaded again";
    EXPECT_TRUE(core.isShowingFallback());
    EXPECT_TRUE(core.hasPendingOfflineRetry());
  }
  // Three retries, three log lines: one per retry that fires.
  EXPECT_EQ(log.count("retrying wallpaper address after load failure"), 3);
}

// Offline, the address fails every minute: the journal hears of it at once,
// then once an hour, and at once whenever what happens changes.
TEST_F(WallpaperRendererCoreTests, AnAddressThatKeepsFailingIsLoggedOnceAnHourAndWhenItChanges) {
  const std::string offlineLine = "wallpaper failed to load, showing built-in wallpaper: Could not connect";
  const std::string retryLine = "retrying wallpaper address after load failure";
  // Counts records with this message at any level other than debug, which are the ones the test
  // treats as heard aloud.
  const auto aloud = [&](const std::string& message) {
    return std::count_if(log.records.begin(), log.records.end(),
                         [&](const LogRecord& r) { return r.message == message && r.level != LogLevel::debug; });
  };
  // Advances exactly one retry interval, so the request that fails is the retry the core just
  // made.
  const auto failNextRetry = [&](const WallpaperLoadError& error) {
    scheduler.advance(60s);
    core.didFailProvisionalNavigation(error);
  };
  core.load(page);
  core.didFailProvisionalNavigation(offline);
  core.didCommitNavigation();
  core.didFinishNavigation();
  EXPECT_EQ(aloud(offlineLine), 1);

  // An hour offline: 59 more failures and retries, none of them aloud.
  for (int minute = 1; minute < 60; ++minute) failNextRetry(offline);
  // One first failure plus 59 retries gives 60 failure lines; all but the first are at debug
  // level.
  EXPECT_EQ(log.count(offlineLine), 60) << "every failure stays in the debug log";
  EXPECT_EQ(aloud(offlineLine), 1);
  EXPECT_EQ(aloud(retryLine), 0);
  // One retry line per failNextRetry call, 59 in all, all at debug level.
  EXPECT_EQ(log.count(retryLine), 59);
  // The next hour's first failure is heard again, once.
  failNextRetry(offline);
  failNextRetry(offline);
  EXPECT_EQ(aloud(offlineLine), 2);
  EXPECT_EQ(log.records.back().level, LogLevel::debug);

  // Failing differently is news at once, and so is failing the old way again.
  const WallpaperLoadError refused{false, "Connection refused"};
  // A different message ends the quiet at once and is logged at error level.
  failNextRetry(refused);
  EXPECT_EQ(aloud("wallpaper failed to load, showing built-in wallpaper: Connection refused"), 1);
  EXPECT_EQ(log.records.back().level, LogLevel::error);
  // Going back to the earlier message also counts as a change, which makes three aloud.
  failNextRetry(offline);
  EXPECT_EQ(aloud(offlineLine), 3);

  // Back online: the page loads, says so once, and its next failure is heard at once.
  scheduler.advance(60s);
  core.didCommitNavigation();
  core.didFinishNavigation();
  EXPECT_FALSE(core.isShowingFallback());
  EXPECT_EQ(aloud("wallpaper address loaded again after failing to load"), 1);
  core.reload();
  core.didFailProvisionalNavigation(offline);
  EXPECT_EQ(aloud(offlineLine), 4);
}

// Here a crash replaced the fallback before the crash reload, so when that reload fails the
// fallback loads again. This differs from a failed minute retry, which leaves the running fallback
// alone.
TEST_F(WallpaperRendererCoreTests, AFailureAfterACrashLoadsTheBuiltInPageAgain) {
  core.load(page);
  core.didFailProvisionalNavigation(offline);
  core.didCommitNavigation();
  webView.takeCalls();
  core.webContentProcessDidTerminate();
  // The first crash waits 2 s before its reload, as CrashesReloadAfterDoublingDelaysThenGiveUp
  // shows.
  scheduler.advance(2s);  // crash reload of the requested address
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page}));
  core.didFailProvisionalNavigation(offline);
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"file " + builtIn + " in file:///usr/share/orvelle/"}));
}

// Cancellations (first field true) are silent whether or not the load has committed. A real
// failure after commit is only logged; the committed page stays and no timer is set.
TEST_F(WallpaperRendererCoreTests, CancelledAndCommittedFailuresNeverFallBack) {
  core.load(page);
  core.didFailProvisionalNavigation({true, "cancelled"});
  core.didCommitNavigation();
  core.didFailNavigation({false, "connection reset"});
  core.didFailNavigation({true, "cancelled"});
  EXPECT_FALSE(core.isShowingFallback());
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page}));
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"wallpaper navigation failed: connection reset"}));
  EXPECT_TRUE(scheduler.pendingTimers().empty());
}

// Loading the built-in address counts as showing the fallback, so its failure loads nothing and
// plans no retry. A renderer built without a fallback reacts to a failure with no call and no log
// line.
TEST_F(WallpaperRendererCoreTests, TheBuiltInPageFailingOrMissingDoesNothing) {
  core.load(builtIn);
  EXPECT_TRUE(core.isShowingFallback());
  webView.takeCalls();
  core.didFailProvisionalNavigation(offline);
  EXPECT_TRUE(webView.takeCalls().empty());
  EXPECT_FALSE(core.hasPendingOfflineRetry());

  WallpaperRendererCore withoutFallback(webView, scheduler, launcher, WallpaperEnvironment{}, std::nullopt);
  withoutFallback.load(page);
  webView.takeCalls();
  withoutFallback.didFailProvisionalNavigation(offline);
  EXPECT_TRUE(webView.takeCalls().empty());
  EXPECT_FALSE(withoutFallback.isShowingFallback());
  EXPECT_TRUE(log.messages().empty());
}

// The observer is called on each change of failedToLoad, both ways. Counting below: the first
// failure gives 1, the committed retry 2, the typo's failure 3 and loading the built-in page 4.
// The observation stays held for the whole test.
TEST_F(WallpaperRendererCoreTests, AFailedLoadIsReportedUntilThePageLoadsOrAnotherIsAsked) {
  int reports = 0;
  auto observation = core.observeLoadFailure([&] { ++reports; });
  core.load(page);
  EXPECT_FALSE(core.failedToLoad());
  core.didFailProvisionalNavigation(offline);
  EXPECT_TRUE(core.failedToLoad());
  EXPECT_EQ(reports, 1);
  core.didCommitNavigation();  // the built-in page stands in
  core.didFinishNavigation();
  EXPECT_TRUE(core.failedToLoad());

  // A failed retry says nothing new; a retry that commits ends the failure.
  scheduler.advance(60s);
  core.didFailProvisionalNavigation(offline);
  EXPECT_TRUE(core.failedToLoad());
  EXPECT_EQ(reports, 1);
  scheduler.advance(60s);
  // The commit carries a status and the committed address; a retry that commits ends the failure.
  core.didCommitNavigation(200, page);
  EXPECT_FALSE(core.failedToLoad());
  EXPECT_EQ(reports, 2);

  // Another address that fails, then one that cannot fail (the built-in page).
  core.load("https://typo.example/");
  core.didFailProvisionalNavigation(offline);
  EXPECT_TRUE(core.failedToLoad());
  core.load(builtIn);
  EXPECT_FALSE(core.failedToLoad());
  EXPECT_EQ(reports, 4);

  // A load that never commits fails too.
  core.load(page);
  webView.loading = true;
  scheduler.advance(WallpaperRendererCore::loadTimeout);
  EXPECT_TRUE(core.failedToLoad());
}

// A new load drops the pending retry of the address that failed: five minutes pass with neither a
// retry log nor a request.
TEST_F(WallpaperRendererCoreTests, ANewAddressCancelsThePendingRetry) {
  core.load(page);
  core.didFailProvisionalNavigation(offline);
  core.load("https://other.example/");
  core.didCommitNavigation();
  webView.takeCalls();
  scheduler.advance(5min);
  EXPECT_FALSE(log.contains("retrying wallpaper address after load failure"));
  EXPECT_TRUE(webView.takeCalls().empty());
}

// A load with no commit after 60 s is stopped and replaced by the fallback, logged with a
// timed-out message.
TEST_F(WallpaperRendererCoreTests, ALoadThatNeverCommitsTimesOutAfterAMinute) {
  core.load(page);
  webView.takeCalls();
  scheduler.advance(60s);
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"stop", "file " + builtIn + " in file:///usr/share/orvelle/"}));
  EXPECT_TRUE(log.contains("wallpaper failed to load, showing built-in wallpaper: The request timed out."));

  // A page that commits in time is left alone.
  core.load(page);
  core.didCommitNavigation();
  webView.takeCalls();
  scheduler.advance(10min);
  EXPECT_TRUE(webView.takeCalls().empty());
}

// The superseded first load reports its cancellation after the second began. That report must not
// clear the second load's timeout, which still stops it at 60 s.
TEST_F(WallpaperRendererCoreTests, ACancelledOldLoadKeepsTheNewLoadsTimeout) {
  core.load(page);
  core.load("https://other.example/");
  core.didFailProvisionalNavigation({true, "cancelled"});  // the first load, superseded
  webView.takeCalls();
  scheduler.advance(60s);
  EXPECT_EQ(webView.takeCalls().front(), "stop");
}

// With nothing loaded, reload does nothing and logs nothing. Reload keeps the crash count, while a
// fresh load resets it to zero.
TEST_F(WallpaperRendererCoreTests, ReloadNeedsAnAddressAndKeepsTheCrashCount) {
  core.reload();
  EXPECT_TRUE(webView.takeCalls().empty());
  EXPECT_FALSE(log.contains("reloading wallpaper"));
  core.load(page);
  core.webContentProcessDidTerminate();
  core.reload();
  EXPECT_TRUE(log.contains("reloading wallpaper"));
  EXPECT_EQ(core.consecutiveCrashCount(), 1);
  core.load(page);
  EXPECT_EQ(core.consecutiveCrashCount(), 0);
}

// Crash n waits 2^n seconds, giving 2, 4, 8, 16 and 32 s. Each reload fires at that exact delay
// and not 1 ms sooner. The sixth crash logs a fault, plans no reload, and an hour passes with no
// call.
TEST_F(WallpaperRendererCoreTests, CrashesReloadAfterDoublingDelaysThenGiveUp) {
  core.load(page);
  webView.takeCalls();
  const int delays[] = {2, 4, 8, 16, 32};
  for (int delay : delays) {
    core.webContentProcessDidTerminate();
    EXPECT_TRUE(log.contains("wallpaper web content process terminated; reloading in " + std::to_string(delay) + " s"));
    scheduler.advance(std::chrono::seconds(delay) - 1ms);
    EXPECT_TRUE(webView.takeCalls().empty()) << delay;
    scheduler.advance(1ms);
    EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page})) << delay;
  }
  core.webContentProcessDidTerminate();
  EXPECT_EQ(log.records.back().level, LogLevel::fault);
  EXPECT_EQ(log.records.back().message,
            "wallpaper web content crashed 6 times in a row; giving up until the next manual reload");
  EXPECT_FALSE(core.hasPendingCrashReload());
  scheduler.advance(1h);
  EXPECT_TRUE(webView.takeCalls().empty());

  // A manual reload tries again; without a finished page the next crash gives up at once.
  core.reload();
  core.webContentProcessDidTerminate();
  EXPECT_EQ(log.records.back().message,
            "wallpaper web content crashed 7 times in a row; giving up until the next manual reload");
}

// Two crashes set a 4 s reload. Finishing that page resets the count, so the next crash waits 2 s
// again, on the continuous clock.
TEST_F(WallpaperRendererCoreTests, AFinishedPageResetsTheCrashCount) {
  core.load(page);
  core.webContentProcessDidTerminate();
  core.webContentProcessDidTerminate();
  scheduler.advance(4s);
  core.didFinishNavigation();
  EXPECT_EQ(core.consecutiveCrashCount(), 0);
  core.webContentProcessDidTerminate();
  EXPECT_TRUE(log.contains("wallpaper web content process terminated; reloading in 2 s"));
  const auto timers = scheduler.pendingTimers();
  ASSERT_FALSE(timers.empty());
  EXPECT_EQ(timers.back()->clock, SchedulerClock::continuous);
}

// Pause delivers the pause script at once, but the view is hidden only after the snapshot arrives,
// so the screen never shows nothing. Then the frame is up and media are suspended. A repeated
// pause asks for nothing; resume undoes each step and sends the resume script.
TEST_F(WallpaperRendererCoreTests, PausingAndResumingAFinishedPage) {
  core.load(page);
  core.didFinishNavigation();
  core.setPlaybackActive(false);
  EXPECT_EQ(webView.scripts.back(), pauseScript());
  EXPECT_FALSE(webView.webViewHidden);  // not until the still image is there
  ASSERT_EQ(webView.snapshots.size(), 1u);
  auto frame = std::make_shared<FakeFrame>(7);
  webView.completeSnapshot(frame);
  EXPECT_TRUE(webView.pausedFrameShown);
  EXPECT_EQ(webView.pausedFrame, frame);
  EXPECT_TRUE(webView.webViewHidden);
  EXPECT_EQ(webView.mediaSuspended, (std::vector<bool>{true}));

  core.setPlaybackActive(false);  // no change: nothing happens
  EXPECT_TRUE(webView.snapshots.empty());

  core.setPlaybackActive(true);
  EXPECT_FALSE(webView.pausedFrameShown);
  EXPECT_FALSE(webView.webViewHidden);
  EXPECT_EQ(webView.mediaSuspended, (std::vector<bool>{true, false}));
  EXPECT_EQ(webView.scripts.back(), resumeScript());
}

// Each snapshot belongs to the pause that asked for it. The first pause's snapshot arrives after a
// resume and a second pause, and it is dropped. Only the second snapshot puts up the frame.
TEST_F(WallpaperRendererCoreTests, ASnapshotArrivingAfterResumeIsDropped) {
  core.load(page);
  core.didFinishNavigation();
  core.setPlaybackActive(false);
  core.setPlaybackActive(true);
  core.setPlaybackActive(false);
  webView.completeSnapshot(std::make_shared<FakeFrame>(1));  // from the first pause
  EXPECT_FALSE(webView.pausedFrameShown);
  EXPECT_FALSE(webView.webViewHidden);
  webView.completeSnapshot(std::make_shared<FakeFrame>(2));
  EXPECT_TRUE(webView.pausedFrameShown);
}

// A failed snapshot (null) still hides the view behind a frame with no image. A still capture then
// answers at once with no image, without asking the view.
TEST_F(WallpaperRendererCoreTests, AnEmptySnapshotLeavesABlackFrame) {
  core.load(page);
  core.didFinishNavigation();
  core.setPlaybackActive(false);
  webView.completeSnapshot(nullptr);
  EXPECT_TRUE(webView.pausedFrameShown);
  EXPECT_EQ(webView.pausedFrame, nullptr);
  EXPECT_TRUE(webView.webViewHidden);
  // Starts non-empty so that the check proves the callback overwrote it with an empty result.
  std::optional<StillImage> still = StillImage{};
  bool called = false;
  core.captureStillFrame([&](std::optional<StillImage> image) {
    called = true;
    still = image;
  });
  EXPECT_TRUE(called);
  EXPECT_FALSE(still);
}

// Covering takes a snapshot and hides the view behind it, but the page hears no pause, its media
// keep playing, and the core still reports playback active.
TEST_F(WallpaperRendererCoreTests, ACoveredPageGoesBehindItsFrameWithoutHearingOfAPause) {
  core.load(page);
  core.didFinishNavigation();
  core.setCovered(true);
  EXPECT_FALSE(webView.webViewHidden);  // not until the still image is there
  ASSERT_EQ(webView.snapshots.size(), 1u);
  auto frame = std::make_shared<FakeFrame>(5);
  webView.completeSnapshot(frame);
  EXPECT_TRUE(webView.webViewHidden);
  EXPECT_TRUE(webView.pausedFrameShown);
  EXPECT_EQ(webView.pausedFrame, frame);
  EXPECT_TRUE(webView.scripts.empty()) << "no pause event";
  EXPECT_TRUE(webView.mediaSuspended.empty());
  EXPECT_TRUE(core.isPlaybackActive());

  // The still image for the desktop picture is the frame on screen.
  std::optional<StillImage> still;
  core.captureStillFrame([&](std::optional<StillImage> image) { still = std::move(image); });
  EXPECT_TRUE(webView.snapshots.empty());
  ASSERT_TRUE(still);
  EXPECT_EQ(still->width, 5);

  core.setCovered(true);  // no change: nothing happens
  EXPECT_TRUE(webView.snapshots.empty());
}

// Uncovering shows the view at once but keeps the frame until the page reports it has drawn, and
// drawing ends the bounding timer. Without drawing, the frame is removed exactly at
// uncoveredFrameHold, and a late drawing changes nothing.
TEST_F(WallpaperRendererCoreTests, AnUncoveredPageKeepsItsFrameUntilItHasDrawn) {
  core.load(page);
  core.didFinishNavigation();
  core.setCovered(true);
  webView.completeSnapshot(std::make_shared<FakeFrame>(5));

  core.setCovered(false);
  EXPECT_FALSE(webView.webViewHidden);
  EXPECT_TRUE(webView.pausedFrameShown) << "the view would show nothing until it has drawn";
  ASSERT_EQ(webView.drawings.size(), 1u);
  webView.finishDrawing();
  EXPECT_FALSE(webView.pausedFrameShown);
  EXPECT_TRUE(webView.scripts.empty()) << "no resume event either";
  EXPECT_TRUE(scheduler.pendingTimers().empty()) << "the bound on the wait ends with it";

  // A page that never draws gets its frame taken away after a bound.
  core.setCovered(true);
  webView.completeSnapshot(nullptr);  // a failed snapshot leaves a black frame
  core.setCovered(false);
  scheduler.advance(WallpaperRendererCore::uncoveredFrameHold - 1ms);
  EXPECT_TRUE(webView.pausedFrameShown);
  scheduler.advance(1ms);
  EXPECT_FALSE(webView.pausedFrameShown);
  webView.finishDrawing();  // late: nothing more happens
  EXPECT_FALSE(webView.pausedFrameShown);
  EXPECT_FALSE(webView.webViewHidden);
}

// A cross-fade snapshots the old page before loading the next. The old frame covers the view while
// the new page loads and draws beneath it, then fades over crossFadeDuration once the new page has
// drawn, leaving no timer. A page that never draws has the frame faded when uncoveredFrameHold
// runs out.
TEST_F(WallpaperRendererCoreTests, ACrossFadeHoldsThePageBeforeUntilTheNextHasDrawnThenFadesIt) {
  const std::string next = "https://example.com/next";
  core.load(page);
  core.didFinishNavigation();
  webView.takeCalls();

  core.loadWithCrossFade(next);
  EXPECT_TRUE(webView.takeCalls().empty()) << "the old page is caught before the load replaces it";
  ASSERT_EQ(webView.snapshots.size(), 1u);
  auto old = std::make_shared<FakeFrame>(3);
  webView.completeSnapshot(old);
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + next}));
  EXPECT_TRUE(webView.pausedFrameShown);
  EXPECT_EQ(webView.pausedFrame, old);
  EXPECT_FALSE(webView.webViewHidden) << "the new page loads and draws below the frame";

  core.didCommitNavigation();
  core.didFinishNavigation();
  EXPECT_TRUE(webView.pausedFrameShown) << "held until the new page has drawn";
  webView.finishDrawing();
  EXPECT_EQ(webView.fades, (std::vector<Duration>{WallpaperRendererCore::crossFadeDuration}));
  EXPECT_FALSE(webView.pausedFrameShown);
  EXPECT_TRUE(scheduler.pendingTimers().empty()) << "nothing waits on after the fade";
  EXPECT_TRUE(webView.scripts.empty()) << "the page hears of no pause";

  // A page that never draws gets the old frame faded away after a bound.
  core.loadWithCrossFade(page);
  webView.completeSnapshot(std::make_shared<FakeFrame>(4));
  core.didFinishNavigation();
  scheduler.advance(WallpaperRendererCore::uncoveredFrameHold);
  EXPECT_EQ(webView.fades.size(), 2u);
  EXPECT_FALSE(webView.pausedFrameShown);
}

// When the page is paused, covered or not yet finished, a cross-fade takes no snapshot, loads at
// once and never fades. Each case builds a fresh renderer on the shared view, which ends with its
// loop round.
TEST_F(WallpaperRendererCoreTests, ACrossFadeCostsNothingWhenThePageIsNotSeenPlaying) {
  struct Case {
    const char* what;
    bool finished;
    bool paused;
    bool covered;
  };
  const Case cases[] = {
      {"paused", true, true, false},
      {"covered", true, false, true},
      {"before the first page finished", false, false, false},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.what);
    WallpaperRendererCore fresh{webView, scheduler, launcher, WallpaperEnvironment{}, builtIn};
    fresh.load(page);
    if (example.finished) fresh.didFinishNavigation();
    if (example.paused) fresh.setPlaybackActive(false);
    if (example.covered) fresh.setCovered(true);
    // The freeze's own snapshot, if it asked for one.
    while (!webView.snapshots.empty()) webView.completeSnapshot(std::make_shared<FakeFrame>(1));
    webView.takeCalls();
    fresh.loadWithCrossFade("https://example.com/next");
    EXPECT_TRUE(webView.snapshots.empty()) << "no snapshot";
    EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request https://example.com/next"})) << "loaded at once";
    fresh.didFinishNavigation();
    webView.finishDrawing();
    scheduler.advance(WallpaperRendererCore::uncoveredFrameHold);
    EXPECT_TRUE(webView.fades.empty()) << "no fade";
  }
}

// A pause during a cross-fade uses the old page's frame as the paused frame, with no new snapshot;
// drawing and the hold bound do not fade it while paused. Later, a plain load asked for before the
// cross-fade's snapshot arrives is the only one requested, and the late snapshot is ignored.
TEST_F(WallpaperRendererCoreTests, PausedOrAskedForAnotherAddressDuringACrossFade) {
  const std::string next = "https://example.com/next";
  core.load(page);
  core.didFinishNavigation();

  // Paused while the new page loads: the old page's frame is the paused frame.
  core.loadWithCrossFade(next);
  auto old = std::make_shared<FakeFrame>(3);
  webView.completeSnapshot(old);
  core.setPlaybackActive(false);
  EXPECT_TRUE(webView.snapshots.empty()) << "no snapshot of the half-loaded page";
  EXPECT_EQ(webView.pausedFrame, old);
  EXPECT_TRUE(webView.webViewHidden);
  core.didFinishNavigation();
  webView.finishDrawing();
  scheduler.advance(WallpaperRendererCore::uncoveredFrameHold);
  EXPECT_TRUE(webView.fades.empty());
  EXPECT_TRUE(webView.pausedFrameShown);
  core.setPlaybackActive(true);
  EXPECT_FALSE(webView.pausedFrameShown);
  EXPECT_FALSE(webView.webViewHidden);

  // Another address asked for before the snapshot arrived: it alone loads.
  webView.takeCalls();
  core.loadWithCrossFade("https://example.com/skipped");
  core.load(page);
  webView.completeSnapshot(std::make_shared<FakeFrame>(4));
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page}));
  EXPECT_FALSE(webView.pausedFrameShown);
}

// A snapshot that arrives after a cover was undone is ignored. A drawing or hold timer left from
// an uncover that was followed by a new cover must not remove the new cover's frame, and that
// cover's own snapshot is what ends up shown.
TEST_F(WallpaperRendererCoreTests, CoveredAgainBeforeTheSnapshotOrTheDrawingArrives) {
  core.load(page);
  core.didFinishNavigation();
  core.setCovered(true);
  core.setCovered(false);
  webView.completeSnapshot(std::make_shared<FakeFrame>(1));  // too late: uncovered meanwhile
  EXPECT_FALSE(webView.webViewHidden);
  EXPECT_FALSE(webView.pausedFrameShown);

  core.setCovered(true);
  webView.completeSnapshot(std::make_shared<FakeFrame>(2));
  core.setCovered(false);
  core.setCovered(true);  // before the page drew: its drawing must not take the new frame away
  webView.finishDrawing();
  scheduler.advance(WallpaperRendererCore::uncoveredFrameHold);
  auto frame = std::make_shared<FakeFrame>(3);
  webView.completeSnapshot(frame);
  EXPECT_TRUE(webView.webViewHidden);
  EXPECT_TRUE(webView.pausedFrameShown);
  EXPECT_EQ(webView.pausedFrame, frame);
}

// Pausing and covering are tracked apart. Pausing while covered sends the pause script and media
// suspension but takes no second snapshot. Uncovering while paused keeps the view hidden with no
// wait for drawing. Resuming while covered lets the page play unseen behind its frame.
TEST_F(WallpaperRendererCoreTests, PauseAndCoverAreIndependent) {
  core.load(page);
  core.didFinishNavigation();

  // Covered, then paused: the page hears "pause", its media stop, no second snapshot.
  core.setCovered(true);
  webView.completeSnapshot(std::make_shared<FakeFrame>(1));
  core.setPlaybackActive(false);
  EXPECT_EQ(webView.scripts, std::vector<std::string>{pauseScript()});
  EXPECT_EQ(webView.mediaSuspended, std::vector<bool>{true});
  EXPECT_TRUE(webView.snapshots.empty());
  // Uncovered while paused: it stays paused behind its frame.
  core.setCovered(false);
  EXPECT_TRUE(webView.webViewHidden);
  EXPECT_TRUE(webView.pausedFrameShown);
  EXPECT_TRUE(webView.drawings.empty());
  core.setPlaybackActive(true);
  EXPECT_FALSE(webView.webViewHidden);
  EXPECT_FALSE(webView.pausedFrameShown);
  EXPECT_EQ(webView.scripts.back(), resumeScript());

  // Paused, then covered: nothing to do; resumed while covered: the page
  // plays unseen (it hears "resume", its media go on) and stays hidden.
  webView.scripts.clear();
  core.setPlaybackActive(false);
  webView.completeSnapshot(std::make_shared<FakeFrame>(2));
  core.setCovered(true);
  EXPECT_TRUE(webView.snapshots.empty());
  core.setPlaybackActive(true);
  EXPECT_EQ(webView.scripts, (std::vector<std::string>{pauseScript(), resumeScript()}));
  // Two pause and resume pairs, each suspending and then resuming media.
  EXPECT_EQ(webView.mediaSuspended, (std::vector<bool>{true, false, true, false}));
  EXPECT_TRUE(webView.webViewHidden);
  EXPECT_TRUE(webView.pausedFrameShown);
  core.setCovered(false);
  EXPECT_FALSE(webView.webViewHidden);
  webView.finishDrawing();
  EXPECT_FALSE(webView.pausedFrameShown);
}

// The pause snapshot arrives after a resume while the display is still covered, so it serves as
// the cover frame. The media list holds only the resume's false, so no suspension had been sent
// before the snapshot came.
TEST_F(WallpaperRendererCoreTests, CoveredWhileThePauseSnapshotIsOnItsWay) {
  core.load(page);
  core.didFinishNavigation();
  core.setPlaybackActive(false);
  core.setCovered(true);
  core.setPlaybackActive(true);  // resumed, still covered
  webView.completeSnapshot(std::make_shared<FakeFrame>(4));
  EXPECT_TRUE(webView.webViewHidden) << "covered: the view stays hidden behind the frame";
  EXPECT_TRUE(webView.pausedFrameShown);
  EXPECT_EQ(webView.mediaSuspended, std::vector<bool>{false}) << "playing: its media were never stopped";
}

// Covering before the first page finishes hides the view at once with no snapshot, and does not
// count as paused before first paint. Finishing sends no script, and uncovering shows the view
// without a reload.
TEST_F(WallpaperRendererCoreTests, CoveredBeforeTheFirstPageFinishes) {
  core.load(page);
  core.setCovered(true);
  EXPECT_TRUE(webView.webViewHidden);
  EXPECT_TRUE(webView.snapshots.empty()) << "nothing drawn yet is worth keeping";
  EXPECT_FALSE(core.pausedBeforeFirstPaint());
  core.didFinishNavigation();
  EXPECT_TRUE(webView.scripts.empty());
  core.setCovered(false);
  EXPECT_FALSE(webView.webViewHidden);
  EXPECT_TRUE(webView.takeCalls() == std::vector<std::string>{"request " + page}) << "no reload";
}

// Pausing before the first page finishes hides the view and suspends media without a snapshot. The
// new document hears the pause once it finishes; resume sends the resume script and then reloads
// the page, logging why.
TEST_F(WallpaperRendererCoreTests, PausedBeforeTheFirstPageFinishes) {
  core.load(page);
  core.setPlaybackActive(false);
  EXPECT_TRUE(core.pausedBeforeFirstPaint());
  EXPECT_TRUE(webView.webViewHidden);
  EXPECT_EQ(webView.mediaSuspended, (std::vector<bool>{true}));
  EXPECT_TRUE(webView.snapshots.empty());
  webView.scripts.clear();

  core.didFinishNavigation();  // the new document hears that it is paused
  EXPECT_EQ(webView.scripts, (std::vector<std::string>{pauseScript()}));
  webView.takeCalls();

  core.setPlaybackActive(true);
  EXPECT_EQ(webView.scripts.back(), resumeScript());
  EXPECT_TRUE(log.contains("page loaded while paused; reloading on resume"));
  EXPECT_TRUE(log.contains("reloading wallpaper"));
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page}));
  EXPECT_FALSE(core.pausedBeforeFirstPaint());
  EXPECT_FALSE(webView.webViewHidden);
}

// While playing, a still frame comes from a fresh view snapshot (width 3). While paused, it comes
// from the frame already up (width 9), and the view is not asked.
TEST_F(WallpaperRendererCoreTests, StillFramesComeFromTheViewWhilePlayingAndTheFrozenImageWhilePaused) {
  core.load(page);
  core.didFinishNavigation();
  std::vector<std::optional<StillImage>> images;
  auto collect = [&](std::optional<StillImage> image) { images.push_back(std::move(image)); };

  core.captureStillFrame(collect);
  ASSERT_EQ(webView.snapshots.size(), 1u);
  webView.completeSnapshot(std::make_shared<FakeFrame>(3));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->width, 3);

  core.setPlaybackActive(false);
  webView.completeSnapshot(std::make_shared<FakeFrame>(9));
  core.captureStillFrame(collect);
  EXPECT_TRUE(webView.snapshots.empty()) << "the paused view must not be touched";
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1]->width, 9);
}

// An environment update sends the environment event with the record's JSON text as payload.
TEST_F(WallpaperRendererCoreTests, EnvironmentEventsCarryTheJsonText) {
  WallpaperEnvironment environment;
  environment.screenWidth = 1512;
  environment.displayIdentifier = "ABC";
  core.updateEnvironment(environment);
  EXPECT_EQ(webView.scripts.back(), eventDeliveryScript("environment", environment.jsonText()));
}

// One navigation case: the view's current address, the action, the expected policy, and whether
// the address is expected to reach the browser opener.
struct PolicyCase {
  const char* name;
  std::optional<std::string> current;
  WallpaperNavigationAction action;
  WallpaperNavigationPolicy expected;
  bool opened;
};

TEST_F(WallpaperRendererCoreTests, NavigationPolicy) {
  using Target = WallpaperNavigationAction::Target;
  const std::string here = "https://wall.example/index.html";
  // Names for the action's last field, whether the navigation came from a click.
  constexpr bool clicked = true, scripted = false;
  // The cases bear out these rules. Main-frame links stay on the same host, regardless of scheme
  // or port; the host is compared case-sensitively. Other hosts, new windows and non-web schemes
  // are cancelled, and only clicked ones open outside; unknown schemes, the custom scheme and
  // files from web pages never open. Sub-frames may go to other hosts. File pages may move below
  // their own folder but not out of it. With no current page, the navigation is allowed.
  const PolicyCase cases[] = {
      {"not a link", here, {false, "https://other.example/", Target::mainFrame, scripted}, WallpaperNavigationPolicy::allow, false},
      {"link without address", here, {true, std::nullopt, Target::mainFrame, clicked}, WallpaperNavigationPolicy::allow, false},
      {"same host", here, {true, "https://wall.example/next", Target::mainFrame, clicked}, WallpaperNavigationPolicy::allow, false},
      {"same host, scripted", here, {true, "https://wall.example/next", Target::mainFrame, scripted}, WallpaperNavigationPolicy::allow, false},
      {"same host other port", here, {true, "http://wall.example:8080/", Target::mainFrame, clicked}, WallpaperNavigationPolicy::allow, false},
      {"other host", here, {true, "https://other.example/", Target::mainFrame, clicked}, WallpaperNavigationPolicy::cancel, true},
      {"other host, scripted click", here, {true, "https://other.example/", Target::mainFrame, scripted}, WallpaperNavigationPolicy::cancel, false},
      {"other host, new window", here, {true, "https://other.example/", Target::newWindow, clicked}, WallpaperNavigationPolicy::cancel, true},
      {"same host, new window", here, {true, "https://wall.example/popup", Target::newWindow, clicked}, WallpaperNavigationPolicy::cancel, true},
      {"window.open without a click", here, {false, "https://wall.example/popup", Target::newWindow, scripted}, WallpaperNavigationPolicy::cancel, false},
      {"other host, sub-frame", here, {true, "https://other.example/", Target::subFrame, clicked}, WallpaperNavigationPolicy::allow, false},
      {"host case differs", here, {true, "https://WALL.example/", Target::mainFrame, clicked}, WallpaperNavigationPolicy::cancel, true},
      {"both without host", "file:///a/index.html", {true, "file:///a/b.html", Target::mainFrame, clicked}, WallpaperNavigationPolicy::allow, false},
      {"no page yet", std::nullopt, {true, "file:///a/b.html", Target::mainFrame, clicked}, WallpaperNavigationPolicy::allow, false},
      {"file page below its folder, scripted", "file:///a/index.html", {false, "file:///a/sub/b.html", Target::mainFrame, scripted},
       WallpaperNavigationPolicy::allow, false},
      {"file page out of its folder, scripted", "file:///a/index.html", {false, "file:///a/../etc/passwd", Target::mainFrame, scripted},
       WallpaperNavigationPolicy::cancel, false},
      {"file page out of its folder, clicked", "file:///a/index.html", {true, "file:///b/index.html", Target::subFrame, clicked},
       WallpaperNavigationPolicy::cancel, false},
      {"file page to web", "file:///a/index.html", {true, "https://x.example/", Target::mainFrame, clicked}, WallpaperNavigationPolicy::cancel, true},
      {"mail link", here, {true, "mailto:someone@example.com", Target::mainFrame, clicked}, WallpaperNavigationPolicy::cancel, true},
      {"unknown scheme, clicked", here, {true, "x-unknown:payload", Target::mainFrame, clicked}, WallpaperNavigationPolicy::cancel, false},
      {"own scheme, scripted", here, {true, "orvelle:open", Target::mainFrame, scripted}, WallpaperNavigationPolicy::cancel, false},
      {"file from a web page, clicked", here, {true, "file:///etc/passwd", Target::mainFrame, clicked}, WallpaperNavigationPolicy::cancel, false},
  };
  // A fresh launcher each round, and the opener's list is cleared, so each case sees only its own
  // open.
  for (const auto& c : cases) {
    // A fresh launcher each time, so the per-minute limit plays no part here.
    ExternalAddressLauncher freshLauncher{opener, scheduler};
    WallpaperRendererCore renderer{webView, scheduler, freshLauncher, WallpaperEnvironment{}, builtIn};
    webView.current = c.current;
    opener.opened.clear();
    EXPECT_EQ(renderer.decidePolicy(c.action), c.expected) << c.name;
    EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u) << c.name;
    // The guard avoids indexing an empty list when a case expected an open that did not happen;
    // the size check above already reports that.
    if (c.opened && !opener.opened.empty()) {
      EXPECT_EQ(opener.opened[0], *c.action.address) << c.name;
    }
  }
}

// While the page runs a delivered event script, a click may be the page's own doing, so it is
// cancelled without opening. This lasts while the script runs and for a window after it finishes:
// still closed at 1400 ms, open by 1500 ms.
TEST_F(WallpaperRendererCoreTests, AGestureWhileAnEventIsDeliveredMayBeThePagesOwn) {
  using Target = WallpaperNavigationAction::Target;
  webView.current = "https://wall.example/";
  const WallpaperNavigationAction clickedAway{true, "https://other.example/", Target::mainFrame, true};
  core.load(page);
  core.didFinishNavigation();
  core.setPlaybackActive(false);  // delivers "pause"; the page's listener runs inside that script
  EXPECT_EQ(core.decidePolicy(clickedAway), WallpaperNavigationPolicy::cancel);
  // A clicked new window asked for during the script opens nothing either, as the empty opener
  // list below shows.
  core.createWebView("https://other.example/", true);
  webView.finishScripts();
  scheduler.advance(1400ms);  // a timer the page set in its listener may still carry it
  EXPECT_EQ(core.decidePolicy(clickedAway), WallpaperNavigationPolicy::cancel);
  EXPECT_TRUE(opener.opened.empty());
  scheduler.advance(100ms);
  EXPECT_EQ(core.decidePolicy(clickedAway), WallpaperNavigationPolicy::cancel);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://other.example/"}));
}

// New windows open in the browser only for a click with a non-empty address; scripted, missing and
// empty addresses are dropped.
TEST_F(WallpaperRendererCoreTests, NewWindowsOpenInTheBrowserOnlyWhenClicked) {
  core.createWebView("https://any.example/", true);
  core.createWebView("https://scripted.example/", false);
  core.createWebView(std::nullopt, true);
  core.createWebView("", true);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://any.example/"}));
}

// A response that is an attachment, or whose type cannot be shown, is cancelled and logged with
// its address. A showable page passes with no log line.
TEST_F(WallpaperRendererCoreTests, ResponsesItCannotShowAreRefusedNotDownloaded) {
  struct Case {
    const char* name;
    WallpaperResponse response;
    WallpaperNavigationPolicy expected;
  };
  const Case cases[] = {
      {"a page", {"https://wall.example/", false, true}, WallpaperNavigationPolicy::allow},
      {"an attachment", {"https://wall.example/payload.bin", true, true}, WallpaperNavigationPolicy::cancel},
      {"a type it cannot show", {"https://wall.example/archive.zip", false, false}, WallpaperNavigationPolicy::cancel},
  };
  for (const auto& c : cases) {
    log.clear();
    EXPECT_EQ(core.decideResponse(c.response), c.expected) << c.name;
    if (c.expected == WallpaperNavigationPolicy::cancel) {
      EXPECT_EQ(log.messages(), (std::vector<std::string>{"refused a download, a wallpaper only shows pages: " + c.response.address}))
          << c.name;
    } else {
      EXPECT_TRUE(log.records.empty()) << c.name;
    }
  }
}

// The constructor installs the bridge script built from the starting environment for the main
// frame, and the media-silencing script for all frames. Each later change replaces the bridge
// script so new documents start with it. A change made while a load is under way is sent again
// once that load commits.
TEST_F(WallpaperRendererCoreTests, EveryNewDocumentStartsWithTheCurrentEnvironment) {
  WallpaperEnvironment first;
  first.displayIdentifier = "FIRST";
  WallpaperRendererCore renderer{webView, scheduler, launcher, first, builtIn};
  EXPECT_EQ(webView.pageScripts.first, bridgeScript(first.jsonText()));
  EXPECT_EQ(webView.pageScripts.second, mediaSilencingScript());

  // Changed while nothing loads: the page hears of it, and the next document starts with it.
  renderer.load(page);
  renderer.didCommitNavigation();
  renderer.didFinishNavigation();
  webView.scripts.clear();
  WallpaperEnvironment second = first;
  second.darkMode = true;
  renderer.updateEnvironment(second);
  EXPECT_EQ(webView.pageScripts.first, bridgeScript(second.jsonText()));
  EXPECT_EQ(webView.scripts, (std::vector<std::string>{eventDeliveryScript("environment", second.jsonText())}));

  // Changed while a reload is under way: the new document may have started
  // with the old record, so it hears the current one once it has committed.
  renderer.reload();
  WallpaperEnvironment third = second;
  third.onBattery = true;
  renderer.updateEnvironment(third);
  webView.scripts.clear();
  renderer.didCommitNavigation();
  EXPECT_EQ(webView.scripts, (std::vector<std::string>{eventDeliveryScript("environment", third.jsonText())}));
  EXPECT_EQ(webView.pageScripts.first, bridgeScript(third.jsonText()));

  // A load the page started itself counts the same way.
  renderer.didStartNavigation();
  WallpaperEnvironment fourth = third;
  fourth.lowPowerMode = true;
  renderer.updateEnvironment(fourth);
  webView.scripts.clear();
  renderer.didCommitNavigation();
  EXPECT_EQ(webView.scripts, (std::vector<std::string>{eventDeliveryScript("environment", fourth.jsonText())}));

  // An unchanged record replaces no scripts, and a load without a change hears nothing extra.
  webView.pageScripts = {};
  renderer.updateEnvironment(fourth);
  EXPECT_TRUE(webView.pageScripts.first.empty());
  renderer.reload();
  webView.scripts.clear();
  renderer.didCommitNavigation();
  EXPECT_TRUE(webView.scripts.empty());
}

// A cancelled reload with nothing else loading removes the timeout: no fallback, no timeout log
// line, a minute passes quietly. It is logged once with the address, since a person asked for it.
TEST_F(WallpaperRendererCoreTests, ACancelledReloadLeavesThePageInPlace) {
  core.load(page);
  core.didCommitNavigation();
  core.didFinishNavigation();
  core.reload();
  EXPECT_TRUE(core.hasPendingLoadTimeout());
  // The reload is cancelled (a link handed to the browser, say) and nothing replaces it.
  webView.loading = false;
  core.didFailProvisionalNavigation({true, "cancelled"});
  EXPECT_FALSE(core.hasPendingLoadTimeout());
  webView.takeCalls();
  scheduler.advance(61s);
  EXPECT_TRUE(webView.takeCalls().empty());
  EXPECT_FALSE(core.isShowingFallback());
  EXPECT_FALSE(log.contains("wallpaper failed to load, showing built-in wallpaper: The request timed out."));
  // Not dropped without a word: the person asked for this reload.
  EXPECT_EQ(log.count("wallpaper load was cancelled before it showed anything; the page on screen stays: " + page), 1);
}

// Only a load the core asked for, whose cancellation leaves nothing loading, is logged. A
// cancelled link the page followed, a reload replaced by a newer load, and a load stopped by its
// timeout are all silent. The one logged case goes through didStopLoading and a later task, and
// names the current address.
TEST_F(WallpaperRendererCoreTests, OnlyAnAskedLoadCancelledWithNothingAfterItIsLogged) {
  const std::string cancelledLine = "wallpaper load was cancelled before it showed anything; the page on screen stays: ";
  core.load(page);
  core.didCommitNavigation();
  core.didFinishNavigation();
  // A link the page followed, cancelled (handed to the browser): not ours.
  core.didStartNavigation();
  webView.loading = false;
  core.didFailProvisionalNavigation({true, "cancelled"});
  // A reload replaced by a newer load: the newer one goes on.
  core.reload();
  core.load("https://example.com/other");
  core.didFailProvisionalNavigation({true, "cancelled"});
  // A load that timed out and was stopped for it (the built-in page loads instead).
  scheduler.advance(61s);
  core.didFailProvisionalNavigation({true, "cancelled"});
  const auto cancellationsLogged = [&] {
    return std::count_if(log.records.begin(), log.records.end(),
                         [&](const LogRecord& r) { return r.message.rfind(cancelledLine, 0) == 0; });
  };
  EXPECT_EQ(cancellationsLogged(), 0);
  // Stopped without a failure report at all, after a cancellation.
  core.reload();
  webView.loading = false;
  core.didFailProvisionalNavigation({true, "cancelled"});
  core.didStopLoading();
  scheduler.runLaterTasks();
  EXPECT_EQ(log.count(cancelledLine + "https://example.com/other"), 1);
  EXPECT_EQ(cancellationsLogged(), 1);
}

// When the timeout fires but the view no longer loads, the core does nothing, even though no
// commit or failure was ever reported.
TEST_F(WallpaperRendererCoreTests, ATimeoutWhoseLoadEndedUnreportedDoesNothing) {
  core.load(page);
  webView.loading = false;  // ended without a word from the engine
  webView.takeCalls();
  scheduler.advance(61s);
  EXPECT_TRUE(webView.takeCalls().empty());
  EXPECT_FALSE(core.isShowingFallback());
}

// A load that stops with no commit, failure or cancellation is judged on a later task, after any
// failure report could arrive. It then counts as refused and the fallback loads. Stopping after
// any of those three endings does nothing.
TEST_F(WallpaperRendererCoreTests, ALoadThatStopsWithoutAWordIsAFailure) {
  core.load(page);
  webView.takeCalls();
  webView.loading = false;
  core.didStopLoading();
  EXPECT_TRUE(webView.takeCalls().empty()) << "decided on a later pass, after any failure report";
  scheduler.runLaterTasks();
  EXPECT_TRUE(log.contains("wallpaper failed to load, showing built-in wallpaper: The web engine refused to load the address."));
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"file " + builtIn + " in file:///usr/share/orvelle/"}));

  // Stopping after a commit, a reported failure or a cancellation is no failure.
  struct Case {
    const char* name;
    std::function<void(WallpaperRendererCore&)> ending;
  };
  const Case endings[] = {
      {"committed", [](WallpaperRendererCore& renderer) { renderer.didCommitNavigation(); }},
      {"failed", [](WallpaperRendererCore& renderer) { renderer.didFailProvisionalNavigation(offline); }},
      {"cancelled", [](WallpaperRendererCore& renderer) { renderer.didFailProvisionalNavigation({true, "cancelled"}); }},
  };
  for (const auto& c : endings) {
    WallpaperRendererCore renderer{webView, scheduler, launcher, WallpaperEnvironment{}, builtIn};
    renderer.load(page);
    webView.loading = false;
    // The log and calls are cleared after the ending, so the checks below see only what the stop
    // pass did.
    c.ending(renderer);
    log.clear();
    webView.takeCalls();
    renderer.didStopLoading();
    scheduler.runLaterTasks();
    EXPECT_TRUE(webView.takeCalls().empty()) << c.name;
    EXPECT_TRUE(log.records.empty()) << c.name;
  }
}

// Committing the empty page with status 0 in place of the asked address is a failure: the fallback
// loads and a retry is planned. Asking for the empty page, or the page going there by itself, is
// no failure.
TEST_F(WallpaperRendererCoreTests, AnEmptyPageInPlaceOfTheAddressIsAFailure) {
  core.load("http://127.0.0.1:1/");
  webView.takeCalls();
  core.didCommitNavigation(0, "about:blank");
  EXPECT_TRUE(log.contains("wallpaper failed to load, showing built-in wallpaper: The web engine refused to load the address."));
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"file " + builtIn + " in file:///usr/share/orvelle/"}));
  EXPECT_TRUE(core.hasPendingOfflineRetry());

  // Asking for the empty page, or a page going there by itself, is no failure.
  log.clear();
  core.load("about:blank");
  core.didCommitNavigation(0, "about:blank");
  core.didStartNavigation();
  core.didCommitNavigation(0, "about:blank");
  EXPECT_TRUE(log.records.empty());
}

// Status 200 is silent; 404 is logged with the note that the server's page stays on screen. A
// memory-limit end logs its cause before the usual crash line, and a crash reload is still
// planned.
TEST_F(WallpaperRendererCoreTests, ErrorPagesAndMemoryKillsAreLoggedWithWhatThePersonSees) {
  core.load(page);
  core.didCommitNavigation(200);
  EXPECT_TRUE(log.records.empty());
  core.reload();
  log.clear();
  core.didCommitNavigation(404);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"wallpaper page answered with HTTP status 404; showing the page the server sent"}));

  log.clear();
  core.webContentProcessDidTerminate(WebContentTermination::exceededMemoryLimit);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"wallpaper web content process went over its memory limit and was ended",
                                                      "wallpaper web content process terminated; reloading in 2 s"}));
  EXPECT_TRUE(core.hasPendingCrashReload());
}

// Destroying the renderer ends its timers, including the crash reload. A snapshot completion kept
// past its lifetime must not reach it. The view is declared first so it outlives the renderer in
// the inner scope.
TEST_F(WallpaperRendererCoreTests, PendingWorkEndsWithTheRenderer) {
  std::function<void(WallpaperFramePtr)> lateSnapshot;
  {
    FakeWebView view;
    WallpaperRendererCore shortLived(view, scheduler, launcher, WallpaperEnvironment{}, builtIn);
    shortLived.load(page);
    shortLived.didFinishNavigation();
    shortLived.webContentProcessDidTerminate();
    shortLived.setPlaybackActive(false);
    lateSnapshot = std::move(view.snapshots.front());
  }
  EXPECT_TRUE(scheduler.pendingTimers().empty());
  lateSnapshot(std::make_shared<FakeFrame>(1));  // must not touch the gone renderer
}

// A paused page whose process keeps working (80 ms of every second) with a
// freezer that stops it after five seconds of that.
class WallpaperRendererFreezingTests : public WallpaperRendererCoreTests {
 protected:
  // Process 41 is traced as busy 80 ms of every second. Each thaw records how many scripts and
  // calls the page had and whether its view was hidden, so tests can place the thaw before resume
  // or before a load.
  WallpaperRendererFreezingTests() {
    accounting.traces[41] = testing::TracedProcessAccounting::steady(80);
    freezing.onThaw = [this](ProcessIdentifier) {
      scriptsAtThaw.push_back(pageView.scripts.size());
      hiddenAtThaw.push_back(pageView.webViewHidden);
      callsAtThaw.push_back(pageView.calls.size());
    };
  }

  // Runs a whole load through the stop pass, so the page counts as settled once paused.
  void loadAndFinish() {
    freezable->load(page);
    freezable->didCommitNavigation();
    freezable->didFinishNavigation();
    pageView.loading = false;
    freezable->didStopLoading();
    scheduler.runLaterTasks();
  }

  // What the page had been sent each time its process was let go; before the
  // freezer, which lets go as it ends.
  std::vector<std::size_t> scriptsAtThaw;
  std::vector<bool> hiddenAtThaw;
  std::vector<std::size_t> callsAtThaw;
  testing::TracedProcessAccounting accounting{scheduler};
  testing::FakeProcessFreezing freezing;
  // The freezer sees process 41 as the page's only process and holds it through the fake freezing.
  PausedPageFreezer freezer{scheduler, accounting, [] { return ProcessIdentifiers{41}; }, freezing};
  FakeWebView pageView;
  // Kept in a unique_ptr so a test can destroy it mid-test. It is declared after the freezer, so
  // it is destroyed before the freezer it points to.
  std::unique_ptr<WallpaperRendererCore> freezable =
      std::make_unique<WallpaperRendererCore>(pageView, scheduler, launcher, WallpaperEnvironment{}, builtIn, &freezer);
};

// Playing is never frozen, and neither is a paused page whose still frame is not up yet. Once the
// frame is up, five seconds of steady work get the process held. Resume lets it go while the view
// is still hidden and only the pause script has been sent.
TEST_F(WallpaperRendererFreezingTests, StoppedOnlyWithItsStillFrameUpAndRunningAgainBeforeItHearsResume) {
  loadAndFinish();
  scheduler.advance(30s);  // playing: never
  freezable->setPlaybackActive(false);
  scheduler.advance(30s);  // the still frame is not up yet
  EXPECT_FALSE(freezable->isSettledForFreezing());
  EXPECT_TRUE(freezing.held.empty());

  pageView.completeSnapshot(std::make_shared<FakeFrame>(3));
  EXPECT_TRUE(freezable->isSettledForFreezing());
  scheduler.advance(5s);
  EXPECT_EQ(freezing.held, (std::set<ProcessIdentifier>{41}));
  EXPECT_TRUE(pageView.pausedFrameShown);

  // A still frame asked for while stopped is the one on screen: the process is not asked.
  bool captured = false;
  freezable->captureStillFrame([&](std::optional<StillImage> image) { captured = image.has_value(); });
  EXPECT_TRUE(captured);
  EXPECT_TRUE(pageView.snapshots.empty());

  freezable->setPlaybackActive(true);
  EXPECT_TRUE(freezing.held.empty());
  // Let go while the web view was still hidden and before "resume" was sent.
  ASSERT_EQ(scriptsAtThaw.size(), 1u);
  EXPECT_EQ(scriptsAtThaw[0], 1u);
  EXPECT_TRUE(hiddenAtThaw[0]);
  // The page heard "pause" and "resume", nothing else.
  EXPECT_EQ(pageView.scripts, (std::vector<std::string>{pauseScript(), resumeScript()}));
  scheduler.advance(30s);
  EXPECT_TRUE(freezing.held.empty());
}

// Covering alone never freezes. Pausing while covered settles at once because the covering frame
// is already up, and resume still lets the process go before the resume script.
TEST_F(WallpaperRendererFreezingTests, ACoveredDisplayPausedIsStoppedOnTheFrameItAlreadyShowsAndRunsBeforeResume) {
  loadAndFinish();
  freezable->setCovered(true);  // not a pause: never stopped
  pageView.completeSnapshot(std::make_shared<FakeFrame>(4));
  scheduler.advance(30s);
  EXPECT_TRUE(freezing.held.empty());

  freezable->setPlaybackActive(false);
  EXPECT_TRUE(freezable->isSettledForFreezing());
  scheduler.advance(5s);
  EXPECT_EQ(freezing.held, (std::set<ProcessIdentifier>{41}));

  freezable->setPlaybackActive(true);  // still covered
  ASSERT_EQ(scriptsAtThaw.size(), 1u);
  EXPECT_EQ(scriptsAtThaw[0], 1u);
  EXPECT_EQ(pageView.scripts, (std::vector<std::string>{pauseScript(), resumeScript()}));
}

// A reload while held lets the process go before the load is requested; no calls were made at
// thaw. Loading is never frozen. The new page settles only after finish and the stop pass, and
// five seconds later it is held again.
TEST_F(WallpaperRendererFreezingTests, ALoadWhilePausedRunsTheProcessFirstAndStopsItOnlyOnceTheNewPageSettles) {
  loadAndFinish();
  freezable->setPlaybackActive(false);
  pageView.completeSnapshot(std::make_shared<FakeFrame>(3));
  scheduler.advance(5s);
  ASSERT_EQ(freezing.held.size(), 1u);
  pageView.takeCalls();

  freezable->reload();  // the menu's reload, or the periodic one
  ASSERT_EQ(callsAtThaw.size(), 1u);
  EXPECT_EQ(callsAtThaw[0], 0u);  // let go before the load was asked for
  EXPECT_EQ(pageView.takeCalls(), (std::vector<std::string>{"request " + page}));
  scheduler.advance(30s);  // loading: never
  EXPECT_TRUE(freezing.held.empty());

  freezable->didCommitNavigation();
  freezable->didFinishNavigation();
  EXPECT_EQ(pageView.scripts.back(), pauseScript());  // the new document hears it is paused
  EXPECT_FALSE(freezable->isSettledForFreezing());    // the engine still reports loading
  pageView.loading = false;
  freezable->didStopLoading();
  scheduler.runLaterTasks();
  EXPECT_TRUE(freezable->isSettledForFreezing());
  scheduler.advance(5s);
  EXPECT_EQ(freezing.held, (std::set<ProcessIdentifier>{41}));
}

// Paused before the first page finishes: held only once loaded and settled. Resume lets the
// process go before the reload that a page loaded while paused needs.
TEST_F(WallpaperRendererFreezingTests, PausedBeforeTheFirstPageFinishesIsStoppedOnceLoadedAndReloadedAfterRunningAgain) {
  freezable->load(page);
  freezable->setPlaybackActive(false);
  scheduler.advance(30s);
  EXPECT_TRUE(freezing.held.empty());
  freezable->didCommitNavigation();
  freezable->didFinishNavigation();
  pageView.loading = false;
  freezable->didStopLoading();
  scheduler.runLaterTasks();
  scheduler.advance(5s);
  EXPECT_EQ(freezing.held, (std::set<ProcessIdentifier>{41}));
  pageView.takeCalls();

  freezable->setPlaybackActive(true);
  ASSERT_EQ(callsAtThaw.size(), 1u);
  EXPECT_EQ(callsAtThaw[0], 0u);
  EXPECT_EQ(pageView.takeCalls(), (std::vector<std::string>{"request " + page}));
}

// A renderer added while another is paused starts playing, which lets the process go until that
// renderer is destroyed. Destroying the paused renderer lets its process go too, and the freezer
// stops watching.
TEST_F(WallpaperRendererFreezingTests, ARendererGoingAwayOrASecondPlayingDisplayLetsTheProcessRun) {
  loadAndFinish();
  freezable->setPlaybackActive(false);
  pageView.completeSnapshot(std::make_shared<FakeFrame>(3));
  scheduler.advance(5s);
  ASSERT_EQ(freezing.held.size(), 1u);

  // A display added while paused: its renderer starts out playing.
  FakeWebView secondView;
  auto second = std::make_unique<WallpaperRendererCore>(secondView, scheduler, launcher, WallpaperEnvironment{}, builtIn, &freezer);
  EXPECT_TRUE(freezing.held.empty());
  scheduler.advance(30s);
  EXPECT_TRUE(freezing.held.empty());
  second.reset();
  scheduler.advance(5s);
  ASSERT_EQ(freezing.held.size(), 1u);

  freezable.reset();  // the display goes away while its process is stopped
  EXPECT_TRUE(freezing.held.empty());
  EXPECT_FALSE(freezer.isWatching());
}

}  // namespace
}  // namespace orvelle
