/*
 * Exercises WallpaperDisplayCoordinator against fakes for screens, appearance, windows, renderers,
 * desktop windows and a manually advanced scheduler, with a sink capturing the log. The fixture
 * gives it two screens, left 1512x982.4 at scale 2 and right 1920x1080 at scale 1 beside it; apply
 * makes one window and renderer per identified screen, start registers screen, wake and appearance
 * observers, and stop or destruction takes all of it down. Tests then post screen, wake,
 * appearance, power, cover, playback and capture events through the fakes and check what each
 * window and renderer was told and what the log says.
 */
#include "Displays/WallpaperDisplayCoordinator.h"

#include <gtest/gtest.h>

#include "BuildConfiguration.h"
#include "Foundation/TextTrimming.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/FakeAppearanceProvider.h"
#include "fakes/FakeContentRenderer.h"
#include "fakes/FakeDesktopWallpaperWindow.h"
#include "fakes/FakeDesktopWindows.h"
#include "fakes/FakeScreenProvider.h"
#include "fakes/ManualScheduler.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CapturingLogSink;
using testing::FakeAppearanceProvider;
using testing::FakeContentRendererFactory;
using testing::FakeDesktopWallpaperWindowFactory;
using testing::FakeDesktopWindows;
using testing::FakeScreenProvider;
using testing::ManualScheduler;

const DisplayIdentifier left{"11111111-2222-5333-8444-555555555555"};
const DisplayIdentifier right{"AAAAAAAA-BBBB-5CCC-8DDD-EEEEEEEEEEEE"};
const std::string builtIn = "file:///usr/share/tech.brackwell.Orvelle/BuiltInWallpaper.html";

// Scale defaults to 2 and the name to empty, matching the left screen.
ScreenDescription screen(const DisplayIdentifier& identifier, ScreenFrame frame, double scale = 2, std::string name = "") {
  return ScreenDescription{frame, scale, identifier, std::move(name)};
}

// A reload interval of 0 minutes means no reload timer at all.
WallpaperPreferences preferencesWith(std::string address, std::int64_t reloadMinutes = 0) {
  WallpaperPreferences preferences;
  preferences.wallpaperAddress = std::move(address);
  preferences.reloadIntervalInMinutes = reloadMinutes;
  return preferences;
}

class WallpaperDisplayCoordinatorTest : public ::testing::Test {
 protected:
  // bundled is the fallback page handed to every renderer; nullopt leaves about:blank as the last
  // resort. The fakes keep their state across calls, so renderers from an earlier coordinator stay
  // listed unless cleared.
  void makeCoordinator(std::optional<std::string> bundled = builtIn) {
    coordinator = std::make_unique<WallpaperDisplayCoordinator>(std::move(bundled), screens, appearance, windows.factory(),
                                                                renderers.factory(), scheduler, &desktopWindows);
  }
  void SetUp() override {
    // Left spans x 0..1512 and y 0..982.4; right starts where left ends and reaches x 3432.
    screens.screenList = {screen(left, {0, 0, 1512, 982.4}), screen(right, {1512, 0, 1920, 1080}, 1)};
    makeCoordinator();
  }

  // Hands back the display by reference so tests can read its fields directly.
  const WallpaperDisplay& displayFor(const DisplayIdentifier& identifier) {
    const auto* display = coordinator->display(identifier);
    EXPECT_NE(display, nullptr);
    return *display;
  }

  // Declared before the coordinator, the fakes are destroyed after it, so it can still unregister
  // from them and close its windows while tearing down.
  CapturingLogSink log;
  FakeScreenProvider screens;
  FakeAppearanceProvider appearance;
  FakeDesktopWallpaperWindowFactory windows;
  FakeContentRendererFactory renderers;
  FakeDesktopWindows desktopWindows;
  ManualScheduler scheduler;
  std::unique_ptr<WallpaperDisplayCoordinator> coordinator;
};

// Construction alone makes no window, timer or observer: displays come only from apply and
// observers only from start.
TEST_F(WallpaperDisplayCoordinatorTest, NothingBeforeTheFirstApply) {
  EXPECT_EQ(coordinator->displayCount(), 0);
  EXPECT_TRUE(windows.windows.empty());
  EXPECT_TRUE(scheduler.pendingTimers().empty());
  EXPECT_EQ(screens.screenParameterObserverCount, 0);
}

TEST_F(WallpaperDisplayCoordinatorTest, MakesOneWindowPerScreenInTheDocumentedOrder) {
  coordinator->apply(preferencesWith("example.com/wall"));

  ASSERT_EQ(coordinator->displayCount(), 2);
  EXPECT_EQ(coordinator->displayIdentifiers(), (std::vector<DisplayIdentifier>{left, right}));
  ASSERT_EQ(windows.windows.size(), 2u);
  ASSERT_EQ(renderers.renderers.size(), 2u);

  const auto& window = *windows.windows[0];
  // The view is put in the window and input is turned off before the window comes to the front.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"setContent", "setInteractive(false)", "orderFrontRegardless"}));
  // The window holds the view identified by its renderer's viewTag, tying window 0 to renderer 0.
  EXPECT_EQ(window.content, reinterpret_cast<PlatformView*>(&renderers.renderers[0]->viewTag));
  EXPECT_EQ(window.frame, (ScreenFrame{0, 0, 1512, 982.4}));

  const auto& renderer = *renderers.renderers[0];
  EXPECT_EQ(renderer.fallbackAddress, builtIn);
  EXPECT_EQ(renderer.loads, std::vector<std::string>{"https://example.com/wall"});
  EXPECT_EQ(renderer.playbackCalls, std::vector<bool>{true});
  EXPECT_EQ(renderer.initialEnvironment.screenWidth, 1512);
  // The environment gives sizes in whole points: 1512 wide, and 982.4 becomes 982, whatever the
  // scale of 2.
  EXPECT_EQ(renderer.initialEnvironment.screenHeight, 982);
  EXPECT_EQ(renderer.initialEnvironment.scaleFactor, 2);
  EXPECT_EQ(renderer.initialEnvironment.displayIdentifier, left.rawValue());
  EXPECT_EQ(renderer.initialEnvironment.applicationVersion, std::string(build::shortVersion));
  EXPECT_EQ(renderers.renderers[1]->initialEnvironment.scaleFactor, 1);

  EXPECT_EQ(log.count("wallpaper window added for display " + left.rawValue()), 1);
  EXPECT_EQ(log.count("wallpaper window added for display " + right.rawValue()), 1);
  // Every record, one per added display, is an info line in the desktopwindows category.
  for (const auto& record : log.records) {
    EXPECT_EQ(record.category, LogCategory::desktopwindows);
    EXPECT_EQ(record.level, LogLevel::info);
  }
}

TEST_F(WallpaperDisplayCoordinatorTest, ReportsWhichDisplaysCannotLoadTheirPage) {
  int reports = 0;
  // Each change to any display's load state counts as one report.
  auto observation = coordinator->observeLoadStates([&] { ++reports; });
  coordinator->start();
  coordinator->apply(preferencesWith("example.com/wall"));
  ASSERT_EQ(renderers.renderers.size(), 2u);
  EXPECT_TRUE(coordinator->displaysFailingToLoad().empty());

  // Reports go 1 when right fails, 2 when left fails, 3 when right recovers; the failing list
  // keeps display order, left before right.
  renderers.renderers[1]->failedToLoad.set(true);
  EXPECT_EQ(coordinator->displaysFailingToLoad(), (std::vector<DisplayIdentifier>{right}));
  EXPECT_EQ(reports, 1);
  renderers.renderers[0]->failedToLoad.set(true);
  EXPECT_EQ(coordinator->displaysFailingToLoad(), (std::vector<DisplayIdentifier>{left, right}));
  renderers.renderers[1]->failedToLoad.set(false);
  EXPECT_EQ(coordinator->displaysFailingToLoad(), (std::vector<DisplayIdentifier>{left}));
  EXPECT_EQ(reports, 3);

  // A failing display that goes away takes its failure with it, and is told.
  screens.screenList = {screens.screenList[1]};
  screens.postScreenParametersChanged();
  EXPECT_TRUE(coordinator->displaysFailingToLoad().empty());
  EXPECT_EQ(reports, 4);
  // Its renderer is gone: nothing it did reaches the coordinator any more.
  EXPECT_FALSE(renderers.renderers[0]->alive);
  // The removed renderer's later change produces no report; the count stays at 4.
  renderers.renderers[0]->failedToLoad.set(false);
  EXPECT_EQ(reports, 4);
}

TEST_F(WallpaperDisplayCoordinatorTest, PerDisplayAddressAndSwitchingBackToTheSharedOne) {
  auto preferences = preferencesWith("shared.example.com");
  preferences.perDisplayWallpaperAddresses[left.rawValue()] = "own.example.com";
  coordinator->apply(preferences);

  EXPECT_EQ(displayFor(left).address, "https://own.example.com");
  EXPECT_EQ(displayFor(right).address, "https://shared.example.com");

  // An empty and a whitespace-only own entry both count as cleared; each pass first restores the
  // own address so the clearing is a real switch back to the shared one.
  for (const std::string cleared : {"", "  \n"}) {
    SCOPED_TRACE("per-display entry \"" + cleared + "\"");
    preferences.perDisplayWallpaperAddresses[left.rawValue()] = "own.example.com";
    coordinator->apply(preferences);
    EXPECT_EQ(displayFor(left).address, "https://own.example.com");
    log.clear();
    preferences.perDisplayWallpaperAddresses[left.rawValue()] = cleared;
    coordinator->apply(preferences);
    EXPECT_EQ(displayFor(left).address, "https://shared.example.com");
    EXPECT_EQ(renderers.renderers[0]->loads.back(), "https://shared.example.com");
    // Only the display whose address changed logs a switch.
    EXPECT_EQ(log.count("display " + left.rawValue() + " switches wallpaper"), 1);
    EXPECT_EQ(log.count("display " + right.rawValue() + " switches wallpaper"), 0);
  }
  // The other display never reloaded, and no display was remade.
  EXPECT_EQ(renderers.renderers[1]->loads.size(), 1u);
  EXPECT_EQ(renderers.renderers.size(), 2u);
}

TEST_F(WallpaperDisplayCoordinatorTest, ApplyingTheSamePreferencesAgainTouchesNothing) {
  const auto preferences = preferencesWith("example.com");
  coordinator->apply(preferences);
  log.clear();
  coordinator->apply(preferences);
  // Without start no observer is registered, so this change reaches nothing.
  screens.postScreenParametersChanged();  // not started: nobody listens
  coordinator->start();
  // After start, a wake with unchanged screens finds nothing to do: no log, no reload, no frame
  // set and no environment pushed.
  screens.postWake();
  EXPECT_TRUE(log.records.empty());
  EXPECT_EQ(renderers.renderers[0]->loads.size(), 1u);
  EXPECT_EQ(windows.windows[0]->setFrameCount, 0);
  EXPECT_TRUE(renderers.renderers[0]->environments.empty());
}

TEST_F(WallpaperDisplayCoordinatorTest, SizePlaceholdersAreFilledWithWholePointsAndReloadOnResolutionChange) {
  coordinator->start();
  // Placeholders are filled in whole points: 1512 wide and 982 high from 982.4.
  coordinator->apply(preferencesWith("example.com/clock?w=[[screenWidth]]&h=[[screenHeight]]"));
  EXPECT_EQ(displayFor(left).address, "https://example.com/clock?w=1512&h=982");

  log.clear();
  // The new size fills in 1728 and 1117, so the address itself changes and the page reloads,
  // logged as a switch, besides the frame move and one environment push.
  screens.screenList[0].frame = {0, 0, 1728, 1117};
  screens.postScreenParametersChanged();

  const auto& renderer = *renderers.renderers[0];
  EXPECT_EQ(renderer.loads.back(), "https://example.com/clock?w=1728&h=1117");
  EXPECT_EQ(log.count("display " + left.rawValue() + " switches wallpaper"), 1);
  EXPECT_EQ(windows.windows[0]->frame, (ScreenFrame{0, 0, 1728, 1117}));
  ASSERT_EQ(renderer.environments.size(), 1u);
  EXPECT_EQ(renderer.environments[0].screenWidth, 1728);
  EXPECT_EQ(renderer.environments[0].screenHeight, 1117);
  // The unchanged display is left alone.
  EXPECT_EQ(windows.windows[1]->setFrameCount, 0);
  EXPECT_TRUE(renderers.renderers[1]->environments.empty());
}

// Here the change is found on wake rather than on a screen change; with no placeholders the
// address stays the same, so the window moves and the environment is pushed without reload or log.
TEST_F(WallpaperDisplayCoordinatorTest, ResolutionChangeWithoutPlaceholdersOnlyMovesAndPushesTheEnvironment) {
  coordinator->start();
  coordinator->apply(preferencesWith("example.com/static"));
  log.clear();
  screens.screenList[0].frame = {0, 0, 1728, 1117};
  screens.postWake();

  const auto& renderer = *renderers.renderers[0];
  EXPECT_EQ(renderer.loads.size(), 1u);
  EXPECT_EQ(windows.windows[0]->setFrameCount, 1);
  EXPECT_EQ(windows.windows[0]->frame, (ScreenFrame{0, 0, 1728, 1117}));
  EXPECT_EQ(renderer.environments.size(), 1u);
  EXPECT_TRUE(log.records.empty());
}

TEST_F(WallpaperDisplayCoordinatorTest, UnplugAndReplugLogOneLineEach) {
  coordinator->start();
  coordinator->apply(preferencesWith("example.com"));
  log.clear();

  // Kept so the same screen can be plugged back in later.
  const auto unplugged = screens.screenList[1];
  screens.screenList.pop_back();
  screens.postScreenParametersChanged();
  EXPECT_EQ(coordinator->displayCount(), 1);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"wallpaper window removed for display " + right.rawValue()});
  const auto& removed = *windows.windows[1];
  EXPECT_EQ(removed.calls.back(), "close");
  // The last three calls take the window off screen, detach the view and then close it.
  EXPECT_EQ(std::vector<std::string>(removed.calls.end() - 3, removed.calls.end()),
            (std::vector<std::string>{"orderOut", "setContent(null)", "close"}));
  EXPECT_FALSE(removed.alive);
  EXPECT_FALSE(renderers.renderers[1]->alive);

  log.clear();
  // Plugging the screen back makes a third window and renderer, which load the same shared
  // address.
  screens.screenList.push_back(unplugged);
  screens.postScreenParametersChanged();
  EXPECT_EQ(log.messages(), std::vector<std::string>{"wallpaper window added for display " + right.rawValue()});
  ASSERT_EQ(windows.windows.size(), 3u);
  ASSERT_EQ(renderers.renderers.size(), 3u);
  EXPECT_EQ(renderers.renderers[2]->loads, std::vector<std::string>{"https://example.com"});
  // The display that stayed was not touched.
  EXPECT_EQ(renderers.renderers[0]->loads.size(), 1u);
}

TEST_F(WallpaperDisplayCoordinatorTest, DisplaysAreMatchedByIdentifierWhateverTheirOrder) {
  coordinator->start();
  coordinator->apply(preferencesWith("example.com"));
  // Windows follow identifiers, not positions: after the swap window 0 still belongs to left and
  // gets left's new frame at (1920,0) with size 1512x982.4.
  std::swap(screens.screenList[0], screens.screenList[1]);
  screens.screenList[0].frame = {0, 0, 1920, 1080};
  screens.screenList[1].frame = {1920, 0, 1512, 982.4};
  screens.postScreenParametersChanged();
  EXPECT_EQ(windows.windows.size(), 2u);
  EXPECT_EQ(windows.windows[0]->frame, (ScreenFrame{1920, 0, 1512, 982.4}));
  EXPECT_EQ(windows.windows[1]->frame, (ScreenFrame{0, 0, 1920, 1080}));
}

TEST_F(WallpaperDisplayCoordinatorTest, ScreensWithoutIdentifierGetNoWindow) {
  // A screen with no identifier, even first in the list, gets no display; the order of the others
  // is unchanged.
  screens.screenList.insert(screens.screenList.begin(), ScreenDescription{{-800, 0, 800, 600}, 1, std::nullopt, "virtual"});
  coordinator->apply(preferencesWith("example.com"));
  EXPECT_EQ(coordinator->displayIdentifiers(), (std::vector<DisplayIdentifier>{left, right}));

  // A display whose identifier stops appearing is removed.
  screens.screenList[1].identifier.reset();
  coordinator->start();
  screens.postScreenParametersChanged();
  EXPECT_EQ(coordinator->displayIdentifiers(), std::vector<DisplayIdentifier>{right});
}

// A screen left out must never go unmentioned: a desktop that shows nothing
// and logs nothing cannot be told from one that works.
TEST_F(WallpaperDisplayCoordinatorTest, AScreenWithoutIdentifierIsNamedInTheLogOnceUntilItChanges) {
  // The log names a screen by its name when it has one, otherwise by its origin; sizes are whole
  // numbers, so 600.5 is said as 600.
  screens.screenList.push_back(ScreenDescription{{3432, 0, 1024, 768}, 1, std::nullopt, "Virtual-0"});
  screens.screenList.push_back(ScreenDescription{{-800, 0, 800, 600.5}, 1, std::nullopt, ""});
  const std::string named = "display Virtual-0 (1024x768) cannot be told apart from other displays; it gets no wallpaper";
  const std::string unnamed = "display at -800,0 (800x600) cannot be told apart from other displays; it gets no wallpaper";
  coordinator->start();
  coordinator->apply(preferencesWith("example.com"));
  EXPECT_EQ(coordinator->displayIdentifiers(), (std::vector<DisplayIdentifier>{left, right}));
  EXPECT_EQ(log.count(named), 1) << ::testing::PrintToString(log.messages());
  EXPECT_EQ(log.count(unnamed), 1) << ::testing::PrintToString(log.messages());

  // Screen changes and wake reconcile again without repeating it.
  screens.postScreenParametersChanged();
  // The same unidentified screens seen again on change and on wake are not logged again.
  screens.postWake();
  EXPECT_EQ(log.count(named), 1);

  // Once it has been gone (or identified), losing it again is news again.
  screens.screenList.pop_back();
  // After the pop the last screen is Virtual-0; identifying it and posting makes it known, then
  // clearing it and adding the unnamed one back makes both news again, so each line is counted
  // twice.
  screens.screenList.back().identifier = DisplayIdentifier("0F0F0F0F-1111-5222-8333-444444444444");
  screens.postScreenParametersChanged();
  screens.screenList.back().identifier.reset();
  screens.screenList.push_back(ScreenDescription{{-800, 0, 800, 600.5}, 1, std::nullopt, ""});
  screens.postScreenParametersChanged();
  EXPECT_EQ(log.count(named), 2);
  EXPECT_EQ(log.count(unnamed), 2);
}

// An empty screen list removes every display and logs one removal line for each.
TEST_F(WallpaperDisplayCoordinatorTest, NoScreensAtAllRemovesEveryDisplay) {
  coordinator->start();
  coordinator->apply(preferencesWith("example.com"));
  screens.screenList.clear();
  screens.postScreenParametersChanged();
  EXPECT_EQ(coordinator->displayCount(), 0);
  EXPECT_EQ(log.count("wallpaper window removed for display " + left.rawValue()), 1);
  EXPECT_EQ(log.count("wallpaper window removed for display " + right.rawValue()), 1);
}

TEST_F(WallpaperDisplayCoordinatorTest, RejectedOrBlankAddressesShowTheBuiltInPage) {
  struct Case {
    std::string address;
    std::optional<std::string> bundled;
    std::string expected;
  };
  // With the built-in page, a blank or whitespace address, a bare word, an ftp address or a lone
  // placeholder all fall back to it; without one, a blank address gives about:blank, and
  // localhost:8080 is accepted with https in front.
  const std::vector<Case> cases = {
      {"", builtIn, builtIn},
      {"   ", builtIn, builtIn},
      {"intranet", builtIn, builtIn},
      {"ftp://example.com", builtIn, builtIn},
      {"[[screenWidth]]", builtIn, builtIn},
      {"", std::nullopt, "about:blank"},
      {"about:blank", std::nullopt, "about:blank"},
      {"localhost:8080", std::nullopt, "https://localhost:8080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("address \"" + c.address + "\"");
    // Cleared so that index 0 is the renderer of the coordinator made next.
    renderers.renderers.clear();
    makeCoordinator(c.bundled);
    coordinator->apply(preferencesWith(c.address));
    ASSERT_EQ(renderers.renderers.size(), 2u);
    EXPECT_EQ(renderers.renderers[0]->loads, std::vector<std::string>{c.expected});
    EXPECT_EQ(renderers.renderers[0]->fallbackAddress, c.bundled);
    // A refused address is said once per display, and not again when nothing changed.
    const bool refused = !trimmingWhitespaceAndNewlines(c.address).empty() && c.expected != "https://localhost:8080";
    for (const auto& identifier : coordinator->displayIdentifiers()) {
      // The text said is the address after its placeholders were filled.
      const std::string said = "wallpaper address for display " + identifier.rawValue() + " cannot be shown, only web and file addresses can: ";
      // Lines are matched by their start because the tail carries the filled address.
      const auto lines = std::count_if(log.records.begin(), log.records.end(), [&](const LogRecord& r) { return r.message.rfind(said, 0) == 0; });
      EXPECT_EQ(lines, refused ? 1 : 0);
    }
    // A second apply with the same address, then start and a wake, must not say the refusal again.
    log.clear();
    coordinator->apply(preferencesWith(c.address));
    coordinator->start();
    screens.postWake();
    for (const auto& record : log.records) EXPECT_EQ(record.message.find("cannot be shown"), std::string::npos) << record.message;
  }
}

TEST_F(WallpaperDisplayCoordinatorTest, DisablingRemovesEveryWindowAndReschedulesTheTimer) {
  // 15 minutes makes one timer of 900 seconds.
  coordinator->apply(preferencesWith("example.com", 15));
  ASSERT_EQ(scheduler.pendingTimers().size(), 1u);
  const auto firstTimer = scheduler.pendingTimers()[0]->id;

  auto disabled = preferencesWith("example.com", 15);
  disabled.wallpaperEnabled = false;
  log.clear();
  coordinator->apply(disabled);

  EXPECT_EQ(coordinator->displayCount(), 0);
  EXPECT_EQ(log.count("wallpaper window removed for display " + left.rawValue()), 1);
  EXPECT_EQ(log.count("wallpaper window removed for display " + right.rawValue()), 1);
  for (const auto& window : windows.windows) EXPECT_TRUE(window->closed);
  // The old timer died with the displays; a new one runs though the interval did not change.
  ASSERT_EQ(scheduler.pendingTimers().size(), 1u);
  // The timer carries a new id though its 900-second interval is unchanged.
  EXPECT_NE(scheduler.pendingTimers()[0]->id, firstTimer);
  EXPECT_EQ(scheduler.pendingTimers()[0]->interval, 900s);

  // It fires with nothing to reload; enabling again makes every display anew.
  scheduler.advance(900s);
  // The firing is logged even though no display is left to reload.
  EXPECT_EQ(log.count("periodic wallpaper reload"), 1);
  coordinator->apply(preferencesWith("example.com", 15));
  EXPECT_EQ(coordinator->displayCount(), 2);
  // Two renderers from before disabling plus two new ones make four.
  EXPECT_EQ(renderers.renderers.size(), 4u);
}

TEST_F(WallpaperDisplayCoordinatorTest, ReloadIntervals) {
  struct Case {
    std::int64_t minutes;
    std::optional<Duration> interval;
  };
  // Zero or negative minutes mean no timer; 1 minute gives 60 s and 15 give 900 s; the largest
  // int64 is capped at maximumReloadIntervalInMinutes.
  const std::vector<Case> cases = {
      {0, std::nullopt},
      {-5, std::nullopt},
      {1, Duration(60s)},
      {15, Duration(900s)},
      {std::numeric_limits<std::int64_t>::max(),
       Duration(std::chrono::minutes(WallpaperDisplayCoordinator::maximumReloadIntervalInMinutes))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("minutes " + std::to_string(c.minutes));
    // The replaced coordinator's timer has to end with it, or the check for exactly one pending
    // timer would see two.
    makeCoordinator();
    coordinator->apply(preferencesWith("example.com", c.minutes));
    const auto timers = scheduler.pendingTimers();
    if (!c.interval) {
      EXPECT_TRUE(timers.empty());
      EXPECT_FALSE(coordinator->hasReloadTimer());
      continue;
    }
    ASSERT_EQ(timers.size(), 1u);
    // Every reload timer repeats and allows 30 seconds of tolerance.
    EXPECT_TRUE(timers[0]->repeating);
    EXPECT_EQ(timers[0]->interval, *c.interval);
    EXPECT_EQ(timers[0]->tolerance, 30s);
  }
}

TEST_F(WallpaperDisplayCoordinatorTest, TheTimerReloadsEveryPageAndSurvivesUnrelatedChanges) {
  coordinator->apply(preferencesWith("example.com", 15));
  const auto timer = scheduler.pendingTimers().at(0)->id;

  // Changing only the address keeps the same timer, with the same id.
  coordinator->apply(preferencesWith("other.example.com", 15));
  ASSERT_EQ(scheduler.pendingTimers().size(), 1u);
  EXPECT_EQ(scheduler.pendingTimers()[0]->id, timer);

  // After 899 seconds nothing has reloaded; one more second reaches 900 and every renderer reloads
  // once, and another 900 seconds reloads again.
  scheduler.advance(899s);
  EXPECT_EQ(renderers.renderers[0]->reloadCount, 0);
  scheduler.advance(1s);
  EXPECT_EQ(log.count("periodic wallpaper reload"), 1);
  EXPECT_EQ(renderers.renderers[0]->reloadCount, 1);
  EXPECT_EQ(renderers.renderers[1]->reloadCount, 1);
  scheduler.advance(900s);
  EXPECT_EQ(renderers.renderers[1]->reloadCount, 2);

  // A new interval replaces the timer; 0 ends it.
  coordinator->apply(preferencesWith("other.example.com", 5));
  // 5 minutes gives 300 seconds.
  ASSERT_EQ(scheduler.pendingTimers().size(), 1u);
  EXPECT_EQ(scheduler.pendingTimers()[0]->interval, 300s);
  coordinator->apply(preferencesWith("other.example.com", 0));
  EXPECT_TRUE(scheduler.pendingTimers().empty());
}

TEST_F(WallpaperDisplayCoordinatorTest, StopRemovesEverythingAndEndsTheTimer) {
  coordinator->apply(preferencesWith("example.com", 15));
  // stop removes every display, logging each, and ends the reload timer.
  coordinator->stop();
  EXPECT_EQ(coordinator->displayCount(), 0);
  EXPECT_TRUE(scheduler.pendingTimers().empty());
  EXPECT_EQ(log.count("wallpaper window removed for display " + left.rawValue()), 1);
}

TEST_F(WallpaperDisplayCoordinatorTest, PowerStatePushesOnlyOnChange) {
  coordinator->apply(preferencesWith("example.com"));
  // The same power state as the one already stored pushes nothing.
  coordinator->updatePowerState(false, false);
  EXPECT_TRUE(renderers.renderers[0]->environments.empty());

  coordinator->updatePowerState(true, false);
  for (const auto& renderer : renderers.renderers) {
    ASSERT_EQ(renderer->environments.size(), 1u);
    EXPECT_TRUE(renderer->environments[0].onBattery);
    EXPECT_FALSE(renderer->environments[0].lowPowerMode);
  }
  // A power push carries the whole environment, screen width included, not just the power fields.
  EXPECT_EQ(renderers.renderers[1]->environments[0].screenWidth, 1920);
  // Repeating the same state pushes nothing, so each renderer still has exactly one push.
  coordinator->updatePowerState(true, false);
  EXPECT_EQ(renderers.renderers[0]->environments.size(), 1u);

  // New displays start with the stored power state.
  screens.screenList.push_back(screen(DisplayIdentifier{"CCCCCCCC-0000-5000-8000-000000000000"}, {3432, 0, 800, 600}));
  coordinator->apply(preferencesWith("example.com"));
  // A display made later starts with the stored battery state in its initial environment.
  EXPECT_TRUE(renderers.renderers.back()->initialEnvironment.onBattery);
}

TEST_F(WallpaperDisplayCoordinatorTest, AppearanceChangesPushTheEnvironmentToEveryPage) {
  coordinator->start();
  coordinator->apply(preferencesWith("example.com"));
  appearance.dark = true;
  // Components are scaled to 0..255 and rounded: 0.5 gives 127.5, written 80, so the colour reads
  // #8000FF.
  appearance.accent = AccentComponents{0.5, 0, 1};
  appearance.postChange();
  for (const auto& renderer : renderers.renderers) {
    ASSERT_EQ(renderer->environments.size(), 1u);
    EXPECT_TRUE(renderer->environments[0].darkMode);
    EXPECT_EQ(renderer->environments[0].accentColor, "#8000FF");
  }
  // The initial environment keeps the accent from before the change.
  EXPECT_EQ(renderers.renderers[0]->initialEnvironment.accentColor, "#007AFF");
}

TEST_F(WallpaperDisplayCoordinatorTest, StartRegistersItsObserversOnce) {
  coordinator->start();
  coordinator->start();
  // A second start registers nothing more: one observer each.
  EXPECT_EQ(screens.screenParameterObserverCount, 1);
  EXPECT_EQ(screens.wakeObserverCount, 1);
  EXPECT_EQ(appearance.observerCount, 1);

  coordinator->apply(preferencesWith("example.com"));
  screens.screenList.pop_back();
  screens.postScreenParametersChanged();
  EXPECT_EQ(log.count("wallpaper window removed for display " + right.rawValue()), 1);

  // Observers end with the coordinator.
  coordinator.reset();
  screens.postScreenParametersChanged();
  appearance.postChange();
}

TEST_F(WallpaperDisplayCoordinatorTest, PlaybackStateReachesEveryRendererAndNewDisplays) {
  coordinator->apply(preferencesWith("example.com"));
  coordinator->setPlaybackActive(false);
  coordinator->setPlaybackActive(false);
  // Every call is passed on, even one that repeats the last value, after the true given at
  // creation.
  EXPECT_EQ(renderers.renderers[0]->playbackCalls, (std::vector<bool>{true, false, false}));

  screens.screenList.push_back(screen(DisplayIdentifier{"CCCCCCCC-0000-5000-8000-000000000000"}, {3432, 0, 800, 600}));
  coordinator->apply(preferencesWith("example.com"));
  // A display made later starts with the current playback state, false.
  EXPECT_EQ(renderers.renderers.back()->playbackCalls, std::vector<bool>{false});
}

DesktopWindow fullScreenOver(ScreenFrame frame) {
  DesktopWindow window;
  window.frame = frame;
  window.fullScreen = true;
  return window;
}

// A full-screen window with exactly the right screen's frame covers it; a small ordinary window
// over left covers nothing, and the second change, with unchanged coverage, adds no cover call.
TEST_F(WallpaperDisplayCoordinatorTest, ACoveredDisplayHearsOfItAloneAndOnlyOnChange) {
  coordinator->apply(preferencesWith("example.com"));
  coordinator->start();
  auto& leftRenderer = *renderers.renderers[0];
  auto& rightRenderer = *renderers.renderers[1];

  desktopWindows.change({fullScreenOver({1512, 0, 1920, 1080})});
  desktopWindows.change({fullScreenOver({1512, 0, 1920, 1080}), DesktopWindow{{0, 0, 300, 200}}});
  EXPECT_EQ(rightRenderer.coverCalls, std::vector<bool>{true});
  EXPECT_TRUE(leftRenderer.coverCalls.empty());
  EXPECT_TRUE(displayFor(right).covered);
  EXPECT_TRUE(log.contains("display " + right.rawValue() + " is covered by other windows; its page stops drawing"));

  // With no windows right is uncovered again, giving cover calls true then false.
  desktopWindows.change({});
  EXPECT_EQ(rightRenderer.coverCalls, (std::vector<bool>{true, false}));
  // Not a pause: playback was only ever set once, at the start.
  EXPECT_EQ(rightRenderer.playbackCalls, std::vector<bool>{true});
  EXPECT_EQ(coordinator->isPlaybackActive(), true);
}

TEST_F(WallpaperDisplayCoordinatorTest, CoverageFollowsDisplaysAddedAndMoved) {
  coordinator->apply(preferencesWith("example.com"));
  coordinator->start();
  // No display sits at (3432,0) yet, so no renderer is told it is covered.
  desktopWindows.change({fullScreenOver({3432, 0, 800, 600})});
  EXPECT_TRUE(renderers.renderers[0]->coverCalls.empty());

  // A display plugged in under a full-screen window starts covered.
  screens.screenList.push_back(screen(DisplayIdentifier{"CCCCCCCC-0000-5000-8000-000000000000"}, {3432, 0, 800, 600}));
  screens.postScreenParametersChanged();
  EXPECT_EQ(renderers.renderers.back()->coverCalls, std::vector<bool>{true});

  // The left display moves under the window, the new one away from it.
  screens.screenList = {screen(left, {3432, 0, 800, 600}),
                        screen(DisplayIdentifier{"CCCCCCCC-0000-5000-8000-000000000000"}, {0, 0, 800, 600})};
  screens.postScreenParametersChanged();
  EXPECT_EQ(renderers.renderers[0]->coverCalls, std::vector<bool>{true});
  EXPECT_EQ(renderers.renderers.back()->coverCalls, (std::vector<bool>{true, false}));
}

// Screens are half-open: x 1512 already belongs to right, 1511.9 is still left, and y 982.4 is
// below left; when the pointer is over no screen or unknown, window 0 is the one made key.
TEST_F(WallpaperDisplayCoordinatorTest, InteractionPicksTheWindowUnderThePointer) {
  coordinator->apply(preferencesWith("example.com"));
  struct Case {
    std::optional<ScreenPoint> pointer;
    int keyWindow;
  };
  // The left screen spans x 0..1512, y 0..982.4; the right one x 1512..3432, y 0..1080.
  const std::vector<Case> cases = {
      {ScreenPoint{2000, 500}, 1},
      {ScreenPoint{0, 0}, 0},
      {ScreenPoint{1512, 10}, 1},     // the left screen's right edge is outside it
      {ScreenPoint{1511.9, 10}, 0},
      {ScreenPoint{100, 982.4}, 0},   // below the left screen (bottom edge outside): over none
      {ScreenPoint{3432, 10}, 0},     // past the right edge of everything: over none
      {ScreenPoint{-5, -5}, 0},
      {std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer ? std::to_string(c.pointer->x) + "," + std::to_string(c.pointer->y) : "no pointer");
    // Counts are reset each case, and setInteractive(true) is repeated on windows already
    // interactive, so a key window is chosen on every call.
    for (auto& window : windows.windows) window->makeKeyCount = 0;
    screens.pointer = c.pointer;
    coordinator->setInteractive(true);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(windows.windows[i]->interactive);
      EXPECT_EQ(windows.windows[i]->makeKeyCount, i == c.keyWindow ? 1 : 0) << "window " << i;
    }
  }
  coordinator->setInteractive(false);
  for (const auto& window : windows.windows) EXPECT_FALSE(window->interactive);
}

TEST_F(WallpaperDisplayCoordinatorTest, DisplaysAddedInInteractionModeStartInteractiveButNotKey) {
  // Turning interaction on with no displays is stored; windows made later start interactive but
  // none is made key.
  coordinator->setInteractive(true);  // no displays: nothing to make key
  coordinator->apply(preferencesWith("example.com"));
  for (const auto& window : windows.windows) {
    EXPECT_TRUE(window->interactive);
    EXPECT_EQ(window->makeKeyCount, 0);
  }
}

// Displays are asked one at a time, in order, each only after the one before has answered; a
// display answering with no image is left out of the result.
TEST_F(WallpaperDisplayCoordinatorTest, StillFramesAreCapturedOneAfterTheOther) {
  coordinator->apply(preferencesWith("example.com"));
  std::optional<StillFrames> result;
  coordinator->captureStillFrames([&](StillFrames frames) { result = std::move(frames); });

  auto& first = *renderers.renderers[0];
  auto& second = *renderers.renderers[1];
  EXPECT_EQ(first.captureRequests, 1);
  EXPECT_EQ(second.captureRequests, 0);  // not before the first has answered

  first.answerCapture(std::nullopt);
  EXPECT_EQ(second.captureRequests, 1);
  EXPECT_FALSE(result);
  second.answerCapture(StillImage{4, 3, {1, 2, 3}});

  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), 1u);
  EXPECT_EQ(result->at(right), (StillImage{4, 3, {1, 2, 3}}));
}

TEST_F(WallpaperDisplayCoordinatorTest, CaptureWithoutDisplaysAnswersEmpty) {
  std::optional<StillFrames> result;
  // With no displays the callback runs at once with an empty result.
  coordinator->captureStillFrames([&](StillFrames frames) { result = std::move(frames); });
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->empty());
}

TEST_F(WallpaperDisplayCoordinatorTest, CaptureGoesOnWhenTheAwaitedDisplayIsUnplugged) {
  coordinator->start();
  coordinator->apply(preferencesWith("example.com"));
  std::optional<StillFrames> result;
  coordinator->captureStillFrames([&](StillFrames frames) { result = std::move(frames); });
  auto firstRenderer = renderers.renderers[0];
  // Holds left's answer callback so it can be called after left is gone.
  auto pendingAnswer = firstRenderer->pendingCaptures.front();

  screens.screenList.erase(screens.screenList.begin());
  screens.postScreenParametersChanged();
  // Asking the next display is left to the scheduler, so it happens only once the scheduled tasks
  // run.
  scheduler.runLaterTasks();
  ASSERT_EQ(renderers.renderers[1]->captureRequests, 1);
  pendingAnswer(StillImage{1, 1, {9}});  // late: ignored
  renderers.renderers[1]->answerCapture(StillImage{2, 2, {7}});
  ASSERT_TRUE(result);
  // The stale image from removed left did not enter; only right's does.
  EXPECT_EQ(result->size(), 1u);
  EXPECT_TRUE(result->contains(right));
}

TEST_F(WallpaperDisplayCoordinatorTest, ProcessIdentifiersAreTheUnionOverAllDisplays) {
  // No displays means no web processes; with two, the sets {100,200} and {200,300} merge to
  // {100,200,300}, each identifier once.
  EXPECT_TRUE(coordinator->webProcessIdentifiers().empty());
  coordinator->apply(preferencesWith("example.com"));
  renderers.renderers[0]->processes = {100, 200};
  renderers.renderers[1]->processes = {200, 300};
  EXPECT_EQ(coordinator->webProcessIdentifiers(), (ProcessIdentifiers{100, 200, 300}));
}

TEST_F(WallpaperDisplayCoordinatorTest, ReloadAllReachesEveryRenderer) {
  coordinator->apply(preferencesWith("example.com"));
  // A reload asked for directly reaches every renderer once and is not logged as the periodic
  // reload.
  coordinator->reloadAll();
  EXPECT_EQ(renderers.renderers[0]->reloadCount, 1);
  EXPECT_EQ(renderers.renderers[1]->reloadCount, 1);
  EXPECT_TRUE(log.contains("wallpaper window added for display " + left.rawValue()));
  EXPECT_FALSE(log.contains("periodic wallpaper reload"));
}

TEST_F(WallpaperDisplayCoordinatorTest, DestroyingTheCoordinatorTakesTheViewsOutOfTheirWindows) {
  coordinator->apply(preferencesWith("example.com"));
  // Destruction detaches each view, closes each window and lets it go.
  coordinator.reset();
  for (const auto& window : windows.windows) {
    EXPECT_EQ(window->content, nullptr);
    EXPECT_TRUE(window->closed);
    EXPECT_FALSE(window->alive);
  }
}

}  // namespace
}  // namespace orvelle
