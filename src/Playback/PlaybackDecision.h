#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

struct WallpaperPreferences;

enum class PlaybackPauseReason {
  userPaused,
  screensAsleep,
  screenLocked,
  sessionInactive,
  thermalPressure,
  lowPowerMode,
  onBattery,
};

// The six system facts the rule reads, in the order they are read.
struct PlaybackConditions {
  bool screensAsleep = false;
  bool screenLocked = false;
  bool sessionActive = true;
  bool onBattery = false;
  bool lowPowerModeEnabled = false;
  bool thermalStateIsSerious = false;
};

// Whether the wallpaper should run right now, and if not, why.
class PlaybackDecision {
 public:
  enum class Kind { paused, playing, disabled };

  static PlaybackDecision playing() { return PlaybackDecision(Kind::playing, PlaybackPauseReason::userPaused); }
  static PlaybackDecision disabled() { return PlaybackDecision(Kind::disabled, PlaybackPauseReason::userPaused); }
  static PlaybackDecision paused(PlaybackPauseReason reason) { return PlaybackDecision(Kind::paused, reason); }

  // The first rule that applies gives the result.
  static PlaybackDecision evaluate(const WallpaperPreferences& preferences, const PlaybackConditions& conditions);

  [[nodiscard]] Kind kind() const { return kind_; }
  // Meaningful only for a pause.
  [[nodiscard]] PlaybackPauseReason reason() const { return reason_; }
  [[nodiscard]] bool isPlaying() const { return kind_ == Kind::playing; }

  // e.g. "playing", "paused(Orvelle.PlaybackPauseReason.onBattery)".
  [[nodiscard]] std::string logText() const;

  bool operator==(const PlaybackDecision& other) const {
    return kind_ == other.kind_ && (kind_ != Kind::paused || reason_ == other.reason_);
  }

 private:
  PlaybackDecision(Kind kind, PlaybackPauseReason reason) : kind_(kind), reason_(reason) {}
  Kind kind_;
  PlaybackPauseReason reason_;
};

// Every rule that would pause the wallpaper now, in the order the rule reads
// them (the first is the decision's reason); empty while it is off.
std::vector<PlaybackPauseReason> pauseReasons(const WallpaperPreferences& preferences, const PlaybackConditions& conditions);
// The reason's case name ("screenLocked").
std::string_view reasonName(PlaybackPauseReason reason);

// The menu's status line.
std::string statusText(const PlaybackDecision& decision, long long displayCount);
// The symbol's original name ("power", "pause.fill", "play.fill").
std::string statusSymbol(const PlaybackDecision& decision);

}  // namespace orvelle
