/*
 * Keeps the wallpaper in the slot choosePlacement picks, with desktopChanged as the only entry
 * point. Each call reads the desktop through DesktopStacking, places the windows afresh when the
 * choice or window manager changed, and otherwise checks the stack and restacks. Every timer calls
 * back into desktopChanged, so only the fields carry state between calls.
 */
#include "Displays/DesktopPlacementKeeper.h"

namespace orvelle {

namespace {

// With a window manager present but unnamed and desktop programs a and b, this gives "desktop
// found: window manager (unnamed), desktop window of a, b"; with none it says "none".
std::string describeDesktop(const DesktopFacts& facts) {
  std::string text = "desktop found: window manager ";
  text += facts.windowManager ? (facts.windowManager->empty() ? std::string("(unnamed)") : *facts.windowManager)
                              : std::string("none");
  const auto programs = desktopPrograms(facts);
  if (programs.empty()) {
    text += ", no desktop window";
  } else {
    text += ", desktop window of ";
    for (std::size_t index = 0; index < programs.size(); ++index) {
      if (index > 0) text += ", ";
      text += programs[index];
    }
  }
  return text;
}

}  // namespace

DesktopPlacementKeeper::DesktopPlacementKeeper(DesktopStacking& stacking, Scheduler& scheduler)
    : stacking_(stacking), scheduler_(scheduler) {}

void DesktopPlacementKeeper::desktopChanged() {
  verification_.reset();
  const DesktopFacts facts = stacking_.readFacts();
  // A window manager that was known and is now gone is waited out. The first such call arms one
  // grace timer; later calls return while it runs. When it fires, graceOver_ lets this same path
  // through, so the placement changes.
  if (!facts.windowManager && windowManager_ && !graceOver_) {
    if (!graceEnd_) {
      graceEnd_ = scheduler_.scheduleAfter(windowManagerGrace, SchedulerClock::monotonic, [this] {
        graceOver_ = true;
        desktopChanged();
      });
    }
    return;
  }
  // A window manager is present, or the grace ran out, so the next disappearance gets a fresh
  // grace.
  graceEnd_.reset();
  graceOver_ = false;
  const PlacementChoice choice = choosePlacement(facts);
  // A new choice, or the same one under another window manager, starts over: the budget and the
  // stuck report are cleared. The report is logged only when its text changed.
  if (!choice_ || *choice_ != choice || windowManager_ != facts.windowManager) {
    choice_ = choice;
    windowManager_ = facts.windowManager;
    attempts_ = 0;
    attemptWindowEnd_.reset();
    reportedStuck_ = false;
    const std::string report = describeDesktop(facts) + "; wallpaper placed " + describePlacement(choice);
    if (report != lastReport_) {
      lastReport_ = report;
      log_.info(report);
    }
    stacking_.applyPlacement(choice);
    // Rechecks even when the desktop reports nothing after the move.
    verification_ = scheduler_.scheduleAfter(verificationDelay, SchedulerClock::monotonic, [this] { desktopChanged(); });
    return;
  }

  const PlacementCheck check = checkPlacement(choice, facts.stack);
  if (check.state == PlacementState::inPlace) {
    if (reportedStuck_) log_.info("wallpaper back in place " + describePlacement(choice));
    reportedStuck_ = false;
    return;
  }
  restack(check);
}

void DesktopPlacementKeeper::restack(const PlacementCheck& check) {
  // After six restacks in one attempt window only reportStuck runs, and it logs once until the
  // wallpaper is back in place or the placement changes.
  if (attempts_ >= attemptsPerWindow) {
    reportStuck(check);
    return;
  }
  if (attempts_ == 0) {
    if (!check.coveringProgram.empty()) {
      log_.info("the desktop window of " + check.coveringProgram + " covers the wallpaper; putting it back " +
                describePlacement(*choice_));
    }
    // The budget comes back once the window is over, and the place is checked then.
    attemptWindowEnd_ = scheduler_.scheduleAfter(attemptWindow, SchedulerClock::monotonic, [this] {
      attempts_ = 0;
      desktopChanged();
    });
  }
  ++attempts_;
  RestackMethod method = choice_->method;
  // A window manager that lists restack requests but ignores one for this
  // window (KWin after an application left full screen) still stacks a newly
  // mapped one on top of the desktop layer: waiting for more ignored requests
  // left the desktop window over the wallpaper for seconds.
  if (method == RestackMethod::restackRequest && attempts_ > 1) method = RestackMethod::remap;
  stacking_.restack(*choice_, method);
  verification_ = scheduler_.scheduleAfter(verificationDelay, SchedulerClock::monotonic, [this] { desktopChanged(); });
}

void DesktopPlacementKeeper::reportStuck(const PlacementCheck& check) {
  if (reportedStuck_) return;
  reportedStuck_ = true;
  if (!check.coveringProgram.empty()) {
    log_.error("the wallpaper cannot be seen: the desktop window of " + check.coveringProgram +
               " covers it and cannot be stacked under it");
  } else {
    log_.error("the wallpaper cannot be kept " + describePlacement(*choice_) + ": the window manager " +
               (windowManager_ ? *windowManager_ : std::string("(none)")) + " keeps moving it");
  }
}

}  // namespace orvelle
