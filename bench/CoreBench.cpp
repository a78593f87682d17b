// Costs of core paths that run on the main loop, with the test fakes standing
// in for the platform: applying unchanged preferences, the preferences and
// environment JSON, and the playback decision.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "Playback/PlaybackDecision.h"
#include "Playback/WallpaperSessionCoordinator.h"
#include "Preferences/PreferencesStore.h"
#include "Preferences/WallpaperPreferences.h"
#include "Web/WallpaperEnvironment.h"
#include "fakes/FakeApplicationInteraction.h"
#include "fakes/FakeDisplayCoordinator.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeSystemConditions.h"
#include "fakes/FakeSystemWallpaperSynchronizer.h"
#include "fakes/InMemoryUserDefaults.h"
#include "fakes/ManualScheduler.h"

namespace {

using namespace orvelle;
using namespace orvelle::testing;

// Preferences as a user with `displays` displays of their own addresses and
// recorded desktop pictures would have them.
WallpaperPreferences preferencesWith(int displays) {
  WallpaperPreferences preferences;
  preferences.wallpaperAddress = "https://example.com/wallpapers/aurora/index.html?theme=dark&speed=0.5";
  preferences.reloadIntervalInMinutes = 30;
  for (int i = 0; i < displays; ++i) {
    const std::string display = "0F1E2D3C-4B5A-5968-8776-00000000A1B" + std::to_string(i);
    preferences.perDisplayWallpaperAddresses[display] = "https://example.com/wallpapers/display-" + std::to_string(i) + "/";
    preferences.originalSystemWallpaperAddresses[display] = "file:///usr/share/backgrounds/gnome/adwaita-" + std::to_string(i) + ".jpg";
  }
  return preferences;
}

// A started session coordinator over the fakes, with `Provider` holding the preferences.
template <class Provider>
struct Session {
  explicit Session(Provider& provider) : preferences(provider) {
    session = std::make_unique<WallpaperSessionCoordinator>(preferences, conditions, display, synchronizer, scheduler, interaction);
    session->start();
    scheduler.runLaterTasks();
  }
  Provider& preferences;
  ManualScheduler scheduler;
  FakeSystemConditions conditions;
  FakeDisplayCoordinator display;
  FakeSystemWallpaperSynchronizer synchronizer;
  FakeApplicationInteraction interaction;
  std::unique_ptr<WallpaperSessionCoordinator> session;
};

// One in-place change that leaves the value equal (observers are told), then
// the main loop's later pass, where the coordinator finds nothing new to apply.
template <class Provider>
void applyUnchanged(benchmark::State& state, Provider& provider, Session<Provider>& session) {
  const int appliesBefore = session.display.journal().count("display.apply");
  std::int64_t laterPasses = 0;
  for (auto _ : state) {
    provider.modifyPreferences([](WallpaperPreferences& preferences) { preferences.userPaused = preferences.userPaused; });
    laterPasses += session.scheduler.runLaterTasks();
  }
  // Each change must have reached the coordinator's later pass, and none may have been applied.
  if (laterPasses != state.iterations()) state.SkipWithError("a change did not reach the later pass");
  if (session.display.journal().count("display.apply") != appliesBefore) state.SkipWithError("an unchanged value was applied again");
}

void BM_UnchangedPreferencesApply_FakeProvider(benchmark::State& state) {
  FakePreferencesProvider provider(preferencesWith(static_cast<int>(state.range(0))));
  Session<FakePreferencesProvider> session(provider);
  applyUnchanged(state, provider, session);
}
BENCHMARK(BM_UnchangedPreferencesApply_FakeProvider)->Arg(0)->Arg(4)->ArgName("displays");

// The same through the real store (which compares before persisting) over in-memory defaults.
void BM_UnchangedPreferencesApply_PreferencesStore(benchmark::State& state) {
  InMemoryUserDefaults defaults;
  const std::string json = preferencesWith(static_cast<int>(state.range(0))).jsonText();
  defaults.storeText(std::string(preferencesDefaultsKey), json);
  PreferencesStore store(defaults);
  Session<PreferencesStore> session(store);
  applyUnchanged(state, store, session);
  if (defaults.writes != 0) state.SkipWithError("an unchanged value was written");
}
BENCHMARK(BM_UnchangedPreferencesApply_PreferencesStore)->Arg(0)->Arg(4)->ArgName("displays");

void BM_WallpaperPreferences_jsonText(benchmark::State& state) {
  const WallpaperPreferences preferences = preferencesWith(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = preferences.jsonText();
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WallpaperPreferences_jsonText)->Arg(0)->Arg(4)->ArgName("displays");

void BM_WallpaperPreferences_fromJson(benchmark::State& state) {
  const std::string text = preferencesWith(static_cast<int>(state.range(0))).jsonText();
  for (auto _ : state) {
    auto decoded = WallpaperPreferences::fromJson(text);
    if (!decoded) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WallpaperPreferences_fromJson)->Arg(0)->Arg(4)->ArgName("displays");

void BM_WallpaperEnvironment_jsonText(benchmark::State& state) {
  WallpaperEnvironment environment;
  environment.screenWidth = 1920;
  environment.screenHeight = 1080;
  environment.scaleFactor = 1.25;
  environment.displayIdentifier = "0F1E2D3C-4B5A-5968-8776-00000000A1B2";
  environment.darkMode = true;
  environment.accentColor = "#3584E4";
  environment.applicationVersion = "1.0.0";
  for (auto _ : state) {
    std::string text = environment.jsonText();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WallpaperEnvironment_jsonText);

// Every combination of the six conditions against three kinds of preferences;
// reported per decision.
void BM_PlaybackDecision_evaluate(benchmark::State& state) {
  std::array<WallpaperPreferences, 3> preferences{};
  preferences[1].userPaused = true;
  preferences[2].pauseWhenOnBattery = true;
  std::array<PlaybackConditions, 64> conditions{};
  for (unsigned bits = 0; bits < conditions.size(); ++bits) {
    conditions[bits] = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) == 0, (bits & 8) != 0, (bits & 16) != 0, (bits & 32) != 0};
  }
  for (auto _ : state) {
    for (const auto& preference : preferences) {
      for (const auto& condition : conditions) benchmark::DoNotOptimize(PlaybackDecision::evaluate(preference, condition));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(preferences.size() * conditions.size()));
}
BENCHMARK(BM_PlaybackDecision_evaluate);

}  // namespace

BENCHMARK_MAIN();
