/*
 * Checks the rules that turn WallpaperPreferences and PlaybackConditions into one
 * PlaybackDecision: playing, disabled, or paused for a single reason chosen by rank. The
 * parameterised table fixes that rank as wallpaper off, user pause, displays asleep, screen
 * locked, inactive session, thermal pressure, low power mode, then battery. The last two count
 * only when their preference is on. Further tests fix the status text, symbol and log text of
 * every decision, and equality between decisions. They also check pauseReasons, which lists every
 * rule that holds in rank order, so its first entry matches the decision's reason.
 */
#include "Playback/PlaybackDecision.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "Preferences/WallpaperPreferences.h"

namespace orvelle {
namespace {

using Reason = PlaybackPauseReason;

// One row of the rank table: the four flags are copied into the matching WallpaperPreferences
// fields, and every other preference keeps its default.
struct RuleCase {
  const char* name;
  bool wallpaperEnabled, userPaused, pauseWhenOnBattery, pauseInLowPowerMode;
  PlaybackConditions conditions;
  PlaybackDecision expected;
};

// Shown in test output by its name, not as raw bytes.
void PrintTo(const RuleCase& rule, std::ostream* out) { *out << rule.name; }

// Arguments follow the member order of PlaybackConditions, which the brace list depends on;
// sessionActive pauses when false, unlike the other five, which pause when true.
PlaybackConditions conditions(bool screensAsleep, bool screenLocked, bool sessionActive, bool onBattery, bool lowPowerModeEnabled,
                              bool thermalStateIsSerious) {
  return {screensAsleep, screenLocked, sessionActive, onBattery, lowPowerModeEnabled, thermalStateIsSerious};
}

// No condition pauses here, so with the wallpaper on and no user pause the result depends only on
// the preference flags.
const PlaybackConditions calm = conditions(false, false, true, false, false, false);
// Every condition that can pause holds, so a row's expected reason shows which rule outranks all
// of them.
const PlaybackConditions everything = conditions(true, true, false, true, true, true);

class PlaybackRuleTests : public ::testing::TestWithParam<RuleCase> {};

// Besides the exact decision, isPlaying must be true for playing() alone and false for disabled
// and for every pause.
TEST_P(PlaybackRuleTests, FirstApplicableLineWins) {
  const auto& example = GetParam();
  WallpaperPreferences preferences;
  preferences.wallpaperEnabled = example.wallpaperEnabled;
  preferences.userPaused = example.userPaused;
  preferences.pauseWhenOnBattery = example.pauseWhenOnBattery;
  preferences.pauseInLowPowerMode = example.pauseInLowPowerMode;
  const auto decision = PlaybackDecision::evaluate(preferences, example.conditions);
  EXPECT_EQ(decision, example.expected) << decision.logText();
  EXPECT_EQ(decision.isPlaying(), example.expected == PlaybackDecision::playing());
}

// Rows follow the rank. In HeatPausesWithoutAnyPreference, battery and low power hold but both
// their preferences are off, so thermal pressure is the only rule that applies.
// LowPowerBeatsBattery turns both preferences on, and low power still wins. The last argument
// names each generated test after its row, so row names must stay unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(
    Rule, PlaybackRuleTests,
    ::testing::Values(
        RuleCase{"DisabledBeatsEverything", false, true, true, true, everything, PlaybackDecision::disabled()},
        RuleCase{"DisabledWhenCalm", false, false, false, false, calm, PlaybackDecision::disabled()},
        RuleCase{"UserPauseBeatsAllConditions", true, true, true, true, everything, PlaybackDecision::paused(Reason::userPaused)},
        RuleCase{"UserPauseWithScreensAsleep", true, true, false, false, conditions(true, false, true, false, false, false),
                 PlaybackDecision::paused(Reason::userPaused)},
        RuleCase{"ScreensAsleepBeatsTheRest", true, false, true, true, everything, PlaybackDecision::paused(Reason::screensAsleep)},
        RuleCase{"LockedBeatsInactiveSession", true, false, false, false, conditions(false, true, false, false, false, false),
                 PlaybackDecision::paused(Reason::screenLocked)},
        RuleCase{"InactiveSessionBeatsHeat", true, false, false, false, conditions(false, false, false, false, false, true),
                 PlaybackDecision::paused(Reason::sessionInactive)},
        RuleCase{"HeatPausesWithoutAnyPreference", true, false, false, false, conditions(false, false, true, true, true, true),
                 PlaybackDecision::paused(Reason::thermalPressure)},
        RuleCase{"LowPowerBeatsBattery", true, false, true, true, conditions(false, false, true, true, true, false),
                 PlaybackDecision::paused(Reason::lowPowerMode)},
        RuleCase{"BatteryOnlyWhenItsPreferenceIsOn", true, false, true, false, conditions(false, false, true, true, true, false),
                 PlaybackDecision::paused(Reason::onBattery)},
        RuleCase{"BatteryIgnoredWithoutItsPreference", true, false, false, true, conditions(false, false, true, true, false, false),
                 PlaybackDecision::playing()},
        RuleCase{"LowPowerIgnoredWithoutItsPreference", true, false, false, false, conditions(false, false, true, false, true, false),
                 PlaybackDecision::playing()},
        RuleCase{"BatteryPausesWithItsPreference", true, false, true, false, conditions(false, false, true, true, false, false),
                 PlaybackDecision::paused(Reason::onBattery)},
        RuleCase{"LowPowerPausesWithItsPreference", true, false, false, true, conditions(false, false, true, false, true, false),
                 PlaybackDecision::paused(Reason::lowPowerMode)},
        RuleCase{"PlaysWhenCalm", true, false, true, true, calm, PlaybackDecision::playing()}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Expected outputs for one decision; displayCount is used only by statusText.
struct TextCase {
  PlaybackDecision decision;
  long long displayCount;
  std::string text;
  std::string symbol;
  std::string logText;
};

TEST(PlaybackDecisionTests, StatusTextsSymbolsAndLogTexts) {
  // Separator between Paused and the reason in every pause text except a user pause, which reads
  // just Paused.
  const std::string emDash = "\xE2\x80\x94";
  // Counts of 0, 2 and 12345 all take the plural; only 1 reads display. A pause's log text wraps
  // the qualified reason name in paused(...).
  const std::vector<TextCase> cases = {
      {PlaybackDecision::disabled(), 1, "Wallpaper is off", "power", "disabled"},
      {PlaybackDecision::paused(Reason::userPaused), 1, "Paused", "pause.fill", "paused(Orvelle.PlaybackPauseReason.userPaused)"},
      {PlaybackDecision::paused(Reason::screensAsleep), 1, "Paused " + emDash + " displays asleep", "pause.fill",
       "paused(Orvelle.PlaybackPauseReason.screensAsleep)"},
      {PlaybackDecision::paused(Reason::screenLocked), 1, "Paused " + emDash + " screen locked", "pause.fill",
       "paused(Orvelle.PlaybackPauseReason.screenLocked)"},
      {PlaybackDecision::paused(Reason::sessionInactive), 1, "Paused " + emDash + " another user is active", "pause.fill",
       "paused(Orvelle.PlaybackPauseReason.sessionInactive)"},
      {PlaybackDecision::paused(Reason::thermalPressure), 1, "Paused " + emDash + " Mac is running hot", "pause.fill",
       "paused(Orvelle.PlaybackPauseReason.thermalPressure)"},
      {PlaybackDecision::paused(Reason::lowPowerMode), 1, "Paused " + emDash + " Low Power Mode", "pause.fill",
       "paused(Orvelle.PlaybackPauseReason.lowPowerMode)"},
      {PlaybackDecision::paused(Reason::onBattery), 1, "Paused " + emDash + " on battery power", "pause.fill",
       "paused(Orvelle.PlaybackPauseReason.onBattery)"},
      {PlaybackDecision::playing(), 1, "Playing on 1 display", "play.fill", "playing"},
      {PlaybackDecision::playing(), 2, "Playing on 2 displays", "play.fill", "playing"},
      {PlaybackDecision::playing(), 0, "Playing on 0 displays", "play.fill", "playing"},
      {PlaybackDecision::playing(), 12345, "Playing on 12345 displays", "play.fill", "playing"},
  };
  for (const auto& example : cases) {
    EXPECT_EQ(statusText(example.decision, example.displayCount), example.text);
    EXPECT_EQ(statusSymbol(example.decision), example.symbol);
    EXPECT_EQ(example.decision.logText(), example.logText);
  }
  // The count does not change a pause's text.
  EXPECT_EQ(statusText(PlaybackDecision::paused(Reason::screenLocked), 3), "Paused " + emDash + " screen locked");
}

// Two pauses are equal only when their reasons match, checked over all 49 pairs, and no pause
// equals playing or disabled.
TEST(PlaybackDecisionTests, EqualityComparesCaseAndReason) {
  const std::vector<Reason> reasons = {Reason::userPaused,      Reason::screensAsleep, Reason::screenLocked, Reason::sessionInactive,
                                       Reason::thermalPressure, Reason::lowPowerMode,  Reason::onBattery};
  for (const auto a : reasons) {
    for (const auto b : reasons) EXPECT_EQ(PlaybackDecision::paused(a) == PlaybackDecision::paused(b), a == b);
    EXPECT_NE(PlaybackDecision::paused(a), PlaybackDecision::playing());
    EXPECT_NE(PlaybackDecision::paused(a), PlaybackDecision::disabled());
  }
  EXPECT_NE(PlaybackDecision::playing(), PlaybackDecision::disabled());
  EXPECT_EQ(PlaybackDecision::playing(), PlaybackDecision::playing());
  EXPECT_EQ(PlaybackDecision::disabled(), PlaybackDecision::disabled());
  // Building an unordered_set also needs std::hash for the reason enum, and its size shows the
  // seven reasons are distinct.
  std::unordered_set<Reason> set(reasons.begin(), reasons.end());
  EXPECT_EQ(set.size(), reasons.size());
}

struct ReasonsCase {
  const char* name;
  WallpaperPreferences preferences;
  PlaybackConditions conditions;
  std::vector<PlaybackPauseReason> expected;
};

// Fields not set here, such as pauseInLowPowerMode, keep their defaults.
WallpaperPreferences preferencesWith(bool enabled, bool paused, bool pauseOnBattery) {
  WallpaperPreferences preferences;
  preferences.wallpaperEnabled = enabled;
  preferences.userPaused = paused;
  preferences.pauseWhenOnBattery = pauseOnBattery;
  return preferences;
}

TEST(PlaybackDecisionTests, PauseReasonsListEveryRuleThatHoldsTheDecisionsFirst) {
  // Only two fields are set and the rest keep their defaults, which the playing case shows include
  // no pausing condition.
  PlaybackConditions lockedOnBattery;
  lockedOnBattery.screenLocked = true;
  lockedOnBattery.onBattery = true;
  PlaybackConditions quiet;
  // Reasons appear in rank order: user pause before lock, and lock before battery. Battery is
  // listed only when its preference is on. A disabled wallpaper lists nothing even though the
  // lock, the battery and the user pause all hold.
  const ReasonsCase cases[] = {
      {"playing", preferencesWith(true, false, false), quiet, {}},
      {"off says nothing", preferencesWith(false, true, true), lockedOnBattery, {}},
      {"paused by the person and locked",
       preferencesWith(true, true, false),
       lockedOnBattery,
       {PlaybackPauseReason::userPaused, PlaybackPauseReason::screenLocked}},
      {"battery counts when chosen",
       preferencesWith(true, false, true),
       lockedOnBattery,
       {PlaybackPauseReason::screenLocked, PlaybackPauseReason::onBattery}},
  };
  for (const ReasonsCase& reasons : cases) {
    SCOPED_TRACE(reasons.name);
    EXPECT_EQ(pauseReasons(reasons.preferences, reasons.conditions), reasons.expected);
    const PlaybackDecision decision = PlaybackDecision::evaluate(reasons.preferences, reasons.conditions);
    // Playing and disabled give an empty list, so reason() is checked only for pauses, where it
    // must equal the first listed rule.
    if (!reasons.expected.empty()) {
      EXPECT_EQ(decision.reason(), reasons.expected.front());
    }
  }
  // reasonName gives the bare case name, whereas logText qualifies it.
  EXPECT_EQ(reasonName(PlaybackPauseReason::screenLocked), "screenLocked");
}

}  // namespace
}  // namespace orvelle
