/*
 * Turns preferences and system conditions into a playback decision and into the texts shown for
 * it. evaluate picks the first reason that applies in a fixed priority order, while pauseReasons
 * lists every reason that applies in the same order. reasonCaseName gives the stable names used in
 * logs. pausedText, statusText and statusSymbol give the status shown to the user.
 */
#include "Playback/PlaybackDecision.h"

#include "Foundation/Translation.h"
#include "Preferences/WallpaperPreferences.h"

namespace orvelle {

namespace {

// Names match the enum cases and feed logText and reasonName; a value outside the listed cases
// gets "unknown".
const char* reasonCaseName(PlaybackPauseReason reason) {
  switch (reason) {
    case PlaybackPauseReason::userPaused: return "userPaused";
    case PlaybackPauseReason::screensAsleep: return "screensAsleep";
    case PlaybackPauseReason::screenLocked: return "screenLocked";
    case PlaybackPauseReason::sessionInactive: return "sessionInactive";
    case PlaybackPauseReason::thermalPressure: return "thermalPressure";
    case PlaybackPauseReason::lowPowerMode: return "lowPowerMode";
    case PlaybackPauseReason::onBattery: return "onBattery";
  }
  return "unknown";
}

// Each text goes through _ for translation; a value outside the cases falls back to plain
// "Paused".
const char* pausedText(PlaybackPauseReason reason) {
  switch (reason) {
    case PlaybackPauseReason::userPaused: return _("Paused");
    case PlaybackPauseReason::screensAsleep: return _("Paused \u2014 displays asleep");
    case PlaybackPauseReason::screenLocked: return _("Paused \u2014 screen locked");
    case PlaybackPauseReason::sessionInactive: return _("Paused \u2014 another user is active");
    case PlaybackPauseReason::thermalPressure: return _("Paused \u2014 Mac is running hot");
    case PlaybackPauseReason::lowPowerMode: return _("Paused \u2014 Low Power Mode");
    case PlaybackPauseReason::onBattery: return _("Paused \u2014 on battery power");
  }
  return _("Paused");
}

}  // namespace

// The order is the priority. For example, with userPaused set, on battery and pauseWhenOnBattery
// on, the result is paused for userPaused. Low Power Mode and battery pause only when their
// preference is on; the other conditions pause regardless.
PlaybackDecision PlaybackDecision::evaluate(const WallpaperPreferences& preferences, const PlaybackConditions& conditions) {
  if (!preferences.wallpaperEnabled) return disabled();
  if (preferences.userPaused) return paused(PlaybackPauseReason::userPaused);
  if (conditions.screensAsleep) return paused(PlaybackPauseReason::screensAsleep);
  if (conditions.screenLocked) return paused(PlaybackPauseReason::screenLocked);
  if (!conditions.sessionActive) return paused(PlaybackPauseReason::sessionInactive);
  if (conditions.thermalStateIsSerious) return paused(PlaybackPauseReason::thermalPressure);
  if (preferences.pauseInLowPowerMode && conditions.lowPowerModeEnabled) return paused(PlaybackPauseReason::lowPowerMode);
  if (preferences.pauseWhenOnBattery && conditions.onBattery) return paused(PlaybackPauseReason::onBattery);
  return playing();
}

// Runs the same tests in the same order as evaluate but collects them all, so the example above
// gives {userPaused, onBattery}. A disabled or playing decision gives an empty list, so any first
// entry equals evaluate's reason.
std::vector<PlaybackPauseReason> pauseReasons(const WallpaperPreferences& preferences, const PlaybackConditions& conditions) {
  std::vector<PlaybackPauseReason> reasons;
  if (!preferences.wallpaperEnabled) return reasons;
  if (preferences.userPaused) reasons.push_back(PlaybackPauseReason::userPaused);
  if (conditions.screensAsleep) reasons.push_back(PlaybackPauseReason::screensAsleep);
  if (conditions.screenLocked) reasons.push_back(PlaybackPauseReason::screenLocked);
  if (!conditions.sessionActive) reasons.push_back(PlaybackPauseReason::sessionInactive);
  if (conditions.thermalStateIsSerious) reasons.push_back(PlaybackPauseReason::thermalPressure);
  if (preferences.pauseInLowPowerMode && conditions.lowPowerModeEnabled) reasons.push_back(PlaybackPauseReason::lowPowerMode);
  if (preferences.pauseWhenOnBattery && conditions.onBattery) reasons.push_back(PlaybackPauseReason::onBattery);
  return reasons;
}

std::string_view reasonName(PlaybackPauseReason reason) { return reasonCaseName(reason); }

// A paused decision reads, for example, "paused(Orvelle.PlaybackPauseReason.screenLocked)".
std::string PlaybackDecision::logText() const {
  switch (kind_) {
    case Kind::playing: return "playing";
    case Kind::disabled: return "disabled";
    case Kind::paused: return std::string("paused(Orvelle.PlaybackPauseReason.") + reasonCaseName(reason_) + ")";
  }
  return "unknown";
}

std::string statusText(const PlaybackDecision& decision, long long displayCount) {
  switch (decision.kind()) {
    case PlaybackDecision::Kind::disabled: return _("Wallpaper is off");
    case PlaybackDecision::Kind::paused: return pausedText(decision.reason());
    case PlaybackDecision::Kind::playing:
      // The count picks the singular or plural form (1 gives "Playing on %d display"), which is
      // passed with the count to withCount.
      return withCount(translatedPlural("Playing on %d display", "Playing on %d displays", static_cast<unsigned long>(displayCount)),
                       displayCount);
  }
  return "";
}

// Returns a symbol name per kind; an unlisted kind gives an empty string.
std::string statusSymbol(const PlaybackDecision& decision) {
  switch (decision.kind()) {
    case PlaybackDecision::Kind::disabled: return "power";
    case PlaybackDecision::Kind::paused: return "pause.fill";
    case PlaybackDecision::Kind::playing: return "play.fill";
  }
  return "";
}

}  // namespace orvelle
