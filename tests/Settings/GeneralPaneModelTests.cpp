/*
 * Tests the General pane model over a fake preferences store and a launch-at-login configurator
 * wrapping a fake login-item service. Each preference switch reads and writes one bool field of
 * WallpaperPreferences through a single store change, and subscribers are redrawn whenever the
 * store changes, whoever made the change. A constructor flag can make the desktop-picture switch
 * unavailable. The launch-at-login switch has no stored preference: it reads the system status
 * only when the pane is shown, and after each request it shows the status the service reports
 * rather than what was asked.
 */
#include "Settings/GeneralPaneModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/FakeLoginItemService.h"
#include "fakes/FakePreferencesProvider.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::FakeLoginItemService;
using testing::FakePreferencesProvider;
using Switch = GeneralPaneModel::Switch;

// Pairs a switch with a pointer to the bool member it controls, so one loop can set and compare
// any of them through `.*`.
struct SwitchCase {
  const char* name;
  Switch control;
  bool WallpaperPreferences::*field;
};

const SwitchCase switches[] = {
    {"Show menu bar icon", Switch::menuBarIconVisible, &WallpaperPreferences::menuBarIconVisible},
    {"Pause in Low Power Mode", Switch::pauseInLowPowerMode, &WallpaperPreferences::pauseInLowPowerMode},
    {"Pause on battery power", Switch::pauseWhenOnBattery, &WallpaperPreferences::pauseWhenOnBattery},
    {"Match system wallpaper", Switch::synchronizeSystemWallpaper, &WallpaperPreferences::synchronizeSystemWallpaper},
};

// Gives fields no switch controls non-default values, so a write that strays outside the switch's
// own field shows up in the whole-record comparison.
WallpaperPreferences customised() {
  WallpaperPreferences preferences;
  preferences.wallpaperAddress = "https://example.com/";
  preferences.perDisplayWallpaperAddresses = {{"AAAAAAAA-0000-5000-8000-000000000001", "https://example.org/"}};
  preferences.reloadIntervalInMinutes = 60;
  preferences.userPaused = true;
  return preferences;
}

TEST(GeneralPaneModelTests, EachPreferenceSwitchShowsAndWritesOnlyItsOwnField) {
  for (const SwitchCase& testCase : switches) {
    // Both starting values, so every switch is checked flipping on and flipping off.
    for (bool initial : {false, true}) {
      WallpaperPreferences before = customised();
      before.*testCase.field = initial;
      FakePreferencesProvider store(before);
      FakeLoginItemService loginItems;
      LaunchAtLoginConfigurator configurator(loginItems);
      GeneralPaneModel model(store, configurator);
      int redraws = 0;
      auto observation = model.subscribe([&] { ++redraws; });

      EXPECT_EQ(model.isOn(testCase.control), initial) << testCase.name;
      model.set(testCase.control, !initial);

      // The expected record differs from `before` only in the tested field, so full-record
      // equality proves nothing else was written.
      WallpaperPreferences expected = before;
      expected.*testCase.field = !initial;
      EXPECT_EQ(store.preferences(), expected) << testCase.name << " from " << initial;
      EXPECT_EQ(store.modifyCount, 1) << testCase.name;  // one change of the record per toggle
      EXPECT_EQ(model.isOn(testCase.control), !initial) << testCase.name;
      // At least one redraw is required, not exactly one, since the model may redraw both for the
      // write and for the store's change notice.
      EXPECT_GE(redraws, 1) << testCase.name;
      // Preference switches never reach the login-item service.
      EXPECT_TRUE(loginItems.calls.empty()) << testCase.name;
    }
  }
}

TEST(GeneralPaneModelTests, ASwitchFollowsAChangeMadeElsewhere) {
  FakePreferencesProvider store(WallpaperPreferences{});
  FakeLoginItemService loginItems;
  LaunchAtLoginConfigurator configurator(loginItems);
  GeneralPaneModel model(store, configurator);
  int redraws = 0;
  auto observation = model.subscribe([&] { ++redraws; });
  // The change goes through the store, not the model, and still produces exactly one redraw.
  store.change([](WallpaperPreferences& preferences) { preferences.menuBarIconVisible = false; });
  EXPECT_FALSE(model.isOn(Switch::menuBarIconVisible));
  EXPECT_EQ(redraws, 1);
}

TEST(GeneralPaneModelTests, WithoutADesktopPictureToSetMatchingIsOffAndCannotBeTurnedOn) {
  WallpaperPreferences before = customised();
  before.synchronizeSystemWallpaper = true;  // stored on another desktop
  FakePreferencesProvider store(before);
  FakeLoginItemService loginItems;
  LaunchAtLoginConfigurator configurator(loginItems);
  // The third argument says whether a desktop picture can be set; both models share one store
  // holding true for matching.
  GeneralPaneModel withPictures(store, configurator, true);
  GeneralPaneModel withoutPictures(store, configurator, false);

  EXPECT_TRUE(withPictures.isAvailable(Switch::synchronizeSystemWallpaper));
  EXPECT_TRUE(withPictures.isOn(Switch::synchronizeSystemWallpaper));
  EXPECT_FALSE(withoutPictures.isAvailable(Switch::synchronizeSystemWallpaper));
  EXPECT_FALSE(withoutPictures.isOn(Switch::synchronizeSystemWallpaper));
  // Neither value writes anything while the switch is unavailable.
  withoutPictures.set(Switch::synchronizeSystemWallpaper, false);
  withoutPictures.set(Switch::synchronizeSystemWallpaper, true);
  EXPECT_EQ(store.modifyCount, 0);  // the stored choice waits for a desktop that can honour it
  EXPECT_EQ(store.preferences(), before);
  // The other switches are untouched by it.
  for (const SwitchCase& other : switches) {
    // Only matching depends on desktop pictures; every other switch stays available.
    if (other.control != Switch::synchronizeSystemWallpaper) {
      EXPECT_TRUE(withoutPictures.isAvailable(other.control)) << other.name;
    }
  }
  // The footer says why, instead of promising a match every 10 minutes.
  EXPECT_NE(std::string(withoutPictures.desktopIntegrationFooter()), withPictures.desktopIntegrationFooter());
  // The apostrophe searched for is U+2019, not ASCII.
  EXPECT_NE(std::string(withoutPictures.desktopIntegrationFooter()).find("can\u2019t"), std::string::npos);
  EXPECT_NE(std::string(withPictures.desktopIntegrationFooter()).find("Every 10 minutes"), std::string::npos);
}

// The launch-at-login switch: what the system holds when the pane is shown,
// what the person asks for, and what the switch must end up showing.
struct LaunchCase {
  const char* name;
  // The status the fake reports when the pane is shown.
  LoginItemStatus atShowing;
  bool shownAtFirst;
  bool requested;
  // Message returned by the next register or unregister call; nullopt means that call succeeds.
  std::optional<std::string> failure;
  bool shownAfter;
  std::vector<std::string> calls;
  // The one log record each request must leave.
  std::string logLine;
};

TEST(GeneralPaneModelTests, TheLaunchAtLoginSwitchAlwaysEndsOnTheSystemsRealStatus) {
  // A failure leaves the switch on the status read at showing. Disabled, damaged and cannot-start
  // entries all show as off, and asking for on registers again.
  const LaunchCase cases[] = {
      {"turned on", LoginItemStatus::notRegistered, false, true, std::nullopt, true, {"register"},
       "launch-at-login registered"},
      {"turned off", LoginItemStatus::enabled, true, false, std::nullopt, false, {"unregister"},
       "launch-at-login unregistered"},
      {"registering fails", LoginItemStatus::notRegistered, false, true, "Permission denied", false,
       {"register"}, "failed to set launch-at-login to true: Permission denied"},
      {"unregistering fails", LoginItemStatus::enabled, true, false, "Read-only file system", true,
       {"unregister"}, "failed to set launch-at-login to false: Read-only file system"},
      {"disabled in the desktop's own settings, turned on", LoginItemStatus::disabled, false, true, std::nullopt, true,
       {"register"}, "launch-at-login registered"},
      {"a damaged entry shows off and is replaced", LoginItemStatus::damaged, false, true, std::nullopt, true, {"register"},
       "launch-at-login registered"},
      {"an entry whose program is missing shows off and is replaced", LoginItemStatus::cannotStart, false, true, std::nullopt, true,
       {"register"}, "launch-at-login registered"},
  };
  for (const LaunchCase& testCase : cases) {
    CapturingLogSink log;
    FakePreferencesProvider store(WallpaperPreferences{});
    FakeLoginItemService loginItems;
    loginItems.current = testCase.atShowing;
    LaunchAtLoginConfigurator configurator(loginItems);
    GeneralPaneModel model(store, configurator);
    EXPECT_FALSE(model.launchAtLoginEnabled()) << testCase.name;  // off until the pane is shown
    model.paneShown();
    EXPECT_EQ(model.launchAtLoginEnabled(), testCase.shownAtFirst) << testCase.name;

    // Set after paneShown so only the requested call fails.
    loginItems.nextFailure = testCase.failure;
    model.setLaunchAtLoginEnabled(testCase.requested);
    EXPECT_EQ(model.launchAtLoginEnabled(), testCase.shownAfter) << testCase.name;
    EXPECT_EQ(loginItems.calls, testCase.calls) << testCase.name;
    // Exactly one record per request, whether it succeeds or fails.
    ASSERT_EQ(log.records.size(), 1u) << testCase.name;
    EXPECT_EQ(log.records[0].message, testCase.logLine) << testCase.name;
    EXPECT_EQ(store.modifyCount, 0) << testCase.name;  // no preference of its own
  }
}

// A system that keeps its own answer, as one holding the entry for approval:
// the request succeeds, the status does not follow it.
class HoldingLoginItemService final : public LoginItemService {
 public:
  // Every request succeeds, yet the status stays disabled whatever was asked.
  std::optional<std::string> registerItem() override { return std::nullopt; }
  std::optional<std::string> unregisterItem() override { return std::nullopt; }
  [[nodiscard]] LoginItemStatus readStatus() const override { return LoginItemStatus::disabled; }
};

TEST(GeneralPaneModelTests, ARegistrationTheSystemHoldsLeavesTheSwitchOff) {
  FakePreferencesProvider store(WallpaperPreferences{});
  HoldingLoginItemService loginItems;
  LaunchAtLoginConfigurator configurator(loginItems);
  GeneralPaneModel model(store, configurator);
  model.paneShown();
  int redraws = 0;
  auto observation = model.subscribe([&] { ++redraws; });
  model.setLaunchAtLoginEnabled(true);
  EXPECT_FALSE(model.launchAtLoginEnabled());
  EXPECT_GE(redraws, 1);  // the switch the person moved is drawn back
}

TEST(GeneralPaneModelTests, ShowingThePaneAgainReadsAStatusChangedOutside) {
  FakePreferencesProvider store(WallpaperPreferences{});
  FakeLoginItemService loginItems;
  LaunchAtLoginConfigurator configurator(loginItems);
  GeneralPaneModel model(store, configurator);
  model.paneShown();
  EXPECT_FALSE(model.launchAtLoginEnabled());
  loginItems.current = LoginItemStatus::enabled;  // enabled from the desktop's own settings
  // The status is read only when the pane is shown, so a change made outside is not seen until the
  // next paneShown.
  EXPECT_FALSE(model.launchAtLoginEnabled());
  model.paneShown();
  EXPECT_TRUE(model.launchAtLoginEnabled());
}

}  // namespace
}  // namespace orvelle
