#include "Web/WallpaperRendererCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "Web/PageBridge.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CapturingLogSink;
using testing::ManualScheduler;

class FakeFrame final : public WallpaperFrame {
 public:
  explicit FakeFrame(int tag) : tag_(tag) {}
  void encodeImage(std::function<void(std::optional<StillImage>)> completion) const override {
    completion(StillImage{tag_, tag_, {static_cast<std::uint8_t>(tag_)}});
  }

 private:
  int tag_;
};

// Records what the logic asks of the web view; snapshots complete when the test says so.
class FakeWebView final : public WallpaperWebView {
 public:
  void loadRequest(const std::string& address) override { calls.push_back("request " + address); }
  void loadFile(const std::string& address, const std::string& folder) override {
    calls.push_back("file " + address + " in " + folder);
  }
  void stopLoading() override { calls.push_back("stop"); }
  void evaluateInMainFrame(const std::string& script) override { scripts.push_back(script); }
  void takeSnapshot(std::function<void(WallpaperFramePtr)> completion) override {
    snapshots.push_back(std::move(completion));
  }
  void setWebViewHidden(bool hidden) override { webViewHidden = hidden; }
  [[nodiscard]] bool isWebViewHidden() const override { return webViewHidden; }
  void showPausedFrame(WallpaperFramePtr frame) override {
    pausedFrameShown = true;
    pausedFrame = std::move(frame);
  }
  void hidePausedFrame() override {
    pausedFrameShown = false;
    pausedFrame.reset();
  }
  void setAllMediaPlaybackSuspended(bool suspended) override { mediaSuspended.push_back(suspended); }
  [[nodiscard]] std::optional<std::string> currentAddress() const override { return current; }

  void completeSnapshot(WallpaperFramePtr frame) {
    auto completion = std::move(snapshots.front());
    snapshots.erase(snapshots.begin());
    completion(std::move(frame));
  }
  std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::vector<std::string> scripts;
  std::vector<std::function<void(WallpaperFramePtr)>> snapshots;
  bool webViewHidden = false;
  bool pausedFrameShown = false;
  WallpaperFramePtr pausedFrame;
  std::vector<bool> mediaSuspended;
  std::optional<std::string> current;
};

class RecordingOpener final : public UrlOpener {
 public:
  void open(const std::string& address) override { opened.push_back(address); }
  std::vector<std::string> opened;
};

const std::string builtIn = "file:///usr/share/orvelle/BuiltInWallpaper.html";
const std::string page = "https://example.com/wall";
const WallpaperLoadError offline{false, "Could not connect"};

class WallpaperRendererCoreTests : public ::testing::Test {
 protected:
  std::string pauseScript() const { return eventDeliveryScript("pause", "null"); }
  std::string resumeScript() const { return eventDeliveryScript("resume", "null"); }

  CapturingLogSink log;
  ManualScheduler scheduler;
  FakeWebView webView;
  RecordingOpener opener;
  WallpaperRendererCore core{webView, scheduler, opener, builtIn};
};

TEST_F(WallpaperRendererCoreTests, NetworkAndFileAddressesLoadTheirOwnWay) {
  core.load(page);
  core.load("FILE:///home/me/walls/index.html?x=1");
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page,
                                                           "file FILE:///home/me/walls/index.html?x=1 in FILE:///home/me/walls/"}));
  EXPECT_FALSE(core.isShowingFallback());
  EXPECT_EQ(core.requestedAddress(), "FILE:///home/me/walls/index.html?x=1");
}

TEST_F(WallpaperRendererCoreTests, AFailedAddressShowsTheBuiltInPageAndIsRetriedEveryMinute) {
  core.load(page);
  core.didFailProvisionalNavigation(offline);
  EXPECT_TRUE(core.isShowingFallback());
  EXPECT_TRUE(log.contains("wallpaper failed to load, showing built-in wallpaper: Could not connect"));
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page, "file " + builtIn + " in file:///usr/share/orvelle/"}));
  core.didCommitNavigation();
  core.didFinishNavigation();

  auto timers = scheduler.pendingTimers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0]->interval, 60s);
  EXPECT_EQ(timers[0]->clock, SchedulerClock::continuous);

  scheduler.advance(59s);
  EXPECT_TRUE(webView.takeCalls().empty());
  scheduler.advance(1s);
  EXPECT_TRUE(log.contains("retrying wallpaper address after load failure"));
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page}));
  EXPECT_FALSE(core.isShowingFallback());

  core.didCommitNavigation();
  core.didFinishNavigation();
  scheduler.advance(10min);
  EXPECT_TRUE(webView.takeCalls().empty());
}

// The built-in page stays on screen (and keeps its animation) while a retry
// fails; only the next retry is scheduled.
TEST_F(WallpaperRendererCoreTests, AFailedRetryKeepsTheRunningBuiltInPage) {
  core.load(page);
  core.didFailProvisionalNavigation(offline);
  core.didCommitNavigation();
  core.didFinishNavigation();
  webView.takeCalls();

  for (int retry = 0; retry < 3; ++retry) {
    scheduler.advance(60s);
    EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page}));
    core.didFailProvisionalNavigation(offline);
    EXPECT_TRUE(webView.takeCalls().empty()) << "the built-in page was loaded again";
    EXPECT_TRUE(core.isShowingFallback());
    EXPECT_TRUE(core.hasPendingOfflineRetry());
  }
  EXPECT_EQ(log.count("retrying wallpaper address after load failure"), 3);
}

TEST_F(WallpaperRendererCoreTests, AFailureAfterACrashLoadsTheBuiltInPageAgain) {
  core.load(page);
  core.didFailProvisionalNavigation(offline);
  core.didCommitNavigation();
  webView.takeCalls();
  core.webContentProcessDidTerminate();
  scheduler.advance(2s);  // crash reload of the requested address
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"request " + page}));
  core.didFailProvisionalNavigation(offline);
  EXPECT_EQ(webView.takeCalls(), (std::vector<std::string>{"file " + builtIn + " in file:///usr/share/orvelle/"}));
}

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

TEST_F(WallpaperRendererCoreTests, TheBuiltInPageFailingOrMissingDoesNothing) {
  core.load(builtIn);
  EXPECT_TRUE(core.isShowingFallback());
  webView.takeCalls();
  core.didFailProvisionalNavigation(offline);
  EXPECT_TRUE(webView.takeCalls().empty());
  EXPECT_FALSE(core.hasPendingOfflineRetry());

  WallpaperRendererCore withoutFallback(webView, scheduler, opener, std::nullopt);
  withoutFallback.load(page);
  webView.takeCalls();
  withoutFallback.didFailProvisionalNavigation(offline);
  EXPECT_TRUE(webView.takeCalls().empty());
  EXPECT_FALSE(withoutFallback.isShowingFallback());
  EXPECT_TRUE(log.messages().empty());
}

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

TEST_F(WallpaperRendererCoreTests, ACancelledOldLoadKeepsTheNewLoadsTimeout) {
  core.load(page);
  core.load("https://other.example/");
  core.didFailProvisionalNavigation({true, "cancelled"});  // the first load, superseded
  webView.takeCalls();
  scheduler.advance(60s);
  EXPECT_EQ(webView.takeCalls().front(), "stop");
}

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

TEST_F(WallpaperRendererCoreTests, AnEmptySnapshotLeavesABlackFrame) {
  core.load(page);
  core.didFinishNavigation();
  core.setPlaybackActive(false);
  webView.completeSnapshot(nullptr);
  EXPECT_TRUE(webView.pausedFrameShown);
  EXPECT_EQ(webView.pausedFrame, nullptr);
  EXPECT_TRUE(webView.webViewHidden);
  std::optional<StillImage> still = StillImage{};
  bool called = false;
  core.captureStillFrame([&](std::optional<StillImage> image) {
    called = true;
    still = image;
  });
  EXPECT_TRUE(called);
  EXPECT_FALSE(still);
}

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

TEST_F(WallpaperRendererCoreTests, EnvironmentEventsCarryTheJsonText) {
  WallpaperEnvironment environment;
  environment.screenWidth = 1512;
  environment.displayIdentifier = "ABC";
  core.updateEnvironment(environment);
  EXPECT_EQ(webView.scripts.back(), eventDeliveryScript("environment", environment.jsonText()));
}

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
  const PolicyCase cases[] = {
      {"not a link", here, {false, "https://other.example/", Target::mainFrame}, WallpaperNavigationPolicy::allow, false},
      {"link without address", here, {true, std::nullopt, Target::mainFrame}, WallpaperNavigationPolicy::allow, false},
      {"same host", here, {true, "https://wall.example/next", Target::mainFrame}, WallpaperNavigationPolicy::allow, false},
      {"same host other port", here, {true, "http://wall.example:8080/", Target::mainFrame}, WallpaperNavigationPolicy::allow, false},
      {"other host", here, {true, "https://other.example/", Target::mainFrame}, WallpaperNavigationPolicy::cancel, true},
      {"other host, new window", here, {true, "https://other.example/", Target::newWindow}, WallpaperNavigationPolicy::cancel, true},
      {"other host, sub-frame", here, {true, "https://other.example/", Target::subFrame}, WallpaperNavigationPolicy::allow, false},
      {"host case differs", here, {true, "https://WALL.example/", Target::mainFrame}, WallpaperNavigationPolicy::cancel, true},
      {"both without host", "file:///a/index.html", {true, "file:///a/b.html", Target::mainFrame}, WallpaperNavigationPolicy::allow, false},
      {"no page yet", std::nullopt, {true, "file:///a/b.html", Target::mainFrame}, WallpaperNavigationPolicy::allow, false},
      {"file page to web", "file:///a/index.html", {true, "https://x.example/", Target::mainFrame}, WallpaperNavigationPolicy::cancel, true},
  };
  for (const auto& c : cases) {
    webView.current = c.current;
    opener.opened.clear();
    EXPECT_EQ(core.decidePolicy(c.action), c.expected) << c.name;
    EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u) << c.name;
    if (c.opened && !opener.opened.empty()) {
      EXPECT_EQ(opener.opened[0], *c.action.address) << c.name;
    }
  }
}

TEST_F(WallpaperRendererCoreTests, NewWindowsOpenInTheBrowser) {
  core.createWebView("https://any.example/");
  core.createWebView(std::nullopt);
  core.createWebView("");
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://any.example/"}));
}

TEST_F(WallpaperRendererCoreTests, PendingWorkEndsWithTheRenderer) {
  std::function<void(WallpaperFramePtr)> lateSnapshot;
  {
    FakeWebView view;
    WallpaperRendererCore shortLived(view, scheduler, opener, builtIn);
    shortLived.load(page);
    shortLived.didFinishNavigation();
    shortLived.webContentProcessDidTerminate();
    shortLived.setPlaybackActive(false);
    lateSnapshot = std::move(view.snapshots.front());
  }
  EXPECT_TRUE(scheduler.pendingTimers().empty());
  lateSnapshot(std::make_shared<FakeFrame>(1));  // must not touch the gone renderer
}

}  // namespace
}  // namespace orvelle
