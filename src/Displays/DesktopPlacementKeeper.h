#pragma once

#include <optional>
#include <string>

#include "Displays/DesktopPlacement.h"
#include "Foundation/Log.h"
#include "Foundation/Scheduler.h"

namespace orvelle {

// What the platform does for the keeper.
class DesktopStacking {
 public:
  virtual ~DesktopStacking() = default;
  // The desktop as it is now.
  virtual DesktopFacts readFacts() = 0;
  // Every wallpaper window takes the form `choice` needs and goes to its slot.
  virtual void applyPlacement(const PlacementChoice& choice) = 0;
  // Puts the wallpaper windows back into their slot with `method`.
  virtual void restack(const PlacementChoice& choice, RestackMethod method) = 0;
};

// Keeps the wallpaper where the running desktop lets it be seen: chooses the
// placement, says once which desktop it found and what it chose, puts the
// windows back whenever the desktop moves them, and says so when it cannot.
class DesktopPlacementKeeper {
 public:
  // Restacks allowed per attempt window; beyond them the keeper stops
  // fighting the desktop and reports it.
  static constexpr int attemptsPerWindow = 6;
  static constexpr Duration attemptWindow{10000};
  // A restack is checked again after this, even if the desktop says nothing.
  static constexpr Duration verificationDelay{500};
  // A window manager replacing another leaves the screen without one for a
  // moment; only a longer absence changes the placement.
  static constexpr Duration windowManagerGrace{3000};

  DesktopPlacementKeeper(DesktopStacking& stacking, Scheduler& scheduler);

  // The desktop changed, or may have: reads it and acts.
  void desktopChanged();

  [[nodiscard]] const std::optional<PlacementChoice>& choice() const { return choice_; }

 private:
  void restack(const PlacementCheck& check);
  void reportStuck(const PlacementCheck& check);

  DesktopStacking& stacking_;
  Scheduler& scheduler_;
  Logger log_{LogCategory::desktopwindows};
  std::optional<PlacementChoice> choice_;
  std::optional<std::string> windowManager_;
  std::string lastReport_;
  int attempts_ = 0;
  bool reportedStuck_ = false;
  ScheduledTaskHandle verification_;
  ScheduledTaskHandle attemptWindowEnd_;
  ScheduledTaskHandle graceEnd_;
  bool graceOver_ = false;
};

}  // namespace orvelle
