/*
 * Ties the preferences, system conditions and display coordinator together for one session.
 * start() hooks condition changes to recomputePlaybackDecision(), starts the monitor and displays,
 * applies the preferences and then re-applies them after each reported change.
 * recomputePlaybackDecision() turns the preferences and six condition flags into a
 * PlaybackDecision and pause reasons, forwards the power state, and tells the displays to play or
 * pause only when the decision changed. While system wallpaper synchronisation is on, a one-shot
 * task and a repeating timer capture still frames for the synchronizer; interaction mode and the
 * values the menu follows are also kept here.
 */
#include "Playback/WallpaperSessionCoordinator.h"

#include <vector>

namespace orvelle {

WallpaperSessionCoordinator::WallpaperSessionCoordinator(PreferencesProviding& preferencesStore,
                                                         SystemPlaybackConditionProviding& systemConditions,
                                                         WallpaperDisplayCoordinating& displayCoordinator,
                                                         SystemWallpaperSynchronizing& systemWallpaperSynchronizer,
                                                         Scheduler& scheduler,
                                                         ApplicationInteraction& applicationInteraction)
    : preferencesStore_(preferencesStore),
      systemConditions_(systemConditions),
      displayCoordinator_(displayCoordinator),
      systemWallpaperSynchronizer_(systemWallpaperSynchronizer),
      scheduler_(scheduler),
      applicationInteraction_(applicationInteraction) {}

WallpaperSessionCoordinator::~WallpaperSessionCoordinator() {
  // From here on no callback reaches us, even one already queued elsewhere.
  lifetime_.end();
}

void WallpaperSessionCoordinator::start() {
  // The callback is set before the monitor starts, so no change it reports from then on is missed.
  systemConditions_.setOnConditionsChanged(whileAlive([](WallpaperSessionCoordinator& self) { self.recomputePlaybackDecision(); }));
  systemConditions_.start();
  displayCoordinator_.start();
  // Puts back pictures left over from an earlier run that ended without restoring them.
  if (!preferencesStore_.preferences().synchronizeSystemWallpaper) {
    systemWallpaperSynchronizer_.restoreOriginalWallpapers();
  }
  // Applying before observing makes the first application use the stored state, and the
  // observation cover only later edits.
  applyPreferences();
  observePreferences();
}

void WallpaperSessionCoordinator::stop() {
  setInteracting(false);
  stillFrameTimer_.reset();
  // Gives back the pictures that still frames replaced; with synchronisation off, none were
  // applied during this session.
  if (preferencesStore_.preferences().synchronizeSystemWallpaper) {
    systemWallpaperSynchronizer_.restoreOriginalWallpapers();
  }
  displayCoordinator_.stop();
  // stopped_ lets finishStillFrame() drop a capture still in flight.
  stopped_ = true;
}

// The report comes before the new value is stored, so the value is read on a
// later pass; several changes in one pass are applied together.
void WallpaperSessionCoordinator::observePreferences() {
  // The observation covers only the next change, so each pass observes again right after it
  // applies.
  preferencesObservation_ = preferencesStore_.observeNextChange(whileAlive([](WallpaperSessionCoordinator& self) {
    self.pendingPreferencesApply_ = self.scheduler_.runLater(self.whileAlive([](WallpaperSessionCoordinator& later) {
      later.applyPreferences();
      later.observePreferences();
    }));
  }));
}

void WallpaperSessionCoordinator::applyPreferences() {
  WallpaperPreferences current = preferencesStore_.preferences();
  // Equal preferences since the last apply leave everything as it is, so a report with no real
  // change costs nothing.
  if (lastAppliedPreferences_ && *lastAppliedPreferences_ == current) return;

  // old is empty on the first apply, so the synchronisation branch below runs once at start
  // whatever the setting.
  std::optional<WallpaperPreferences> old = std::exchange(lastAppliedPreferences_, current);
  displayCoordinator_.apply(current);
  displayCount_.set(displayCoordinator_.displayCount());
  recomputePlaybackDecision();

  if (old && old->synchronizeSystemWallpaper == current.synchronizeSystemWallpaper) return;
  if (current.synchronizeSystemWallpaper) {
    startStillFrames();
  } else {
    stopStillFrames();
    // On the first apply with synchronisation off, start() has already restored, so it is not
    // repeated.
    if (old) systemWallpaperSynchronizer_.restoreOriginalWallpapers();
  }
}

void WallpaperSessionCoordinator::recomputePlaybackDecision() {
  const WallpaperPreferences& preferences = preferencesStore_.preferences();
  PlaybackConditions conditions;
  conditions.screensAsleep = systemConditions_.screensAsleep();
  conditions.screenLocked = systemConditions_.screenLocked();
  conditions.sessionActive = systemConditions_.sessionActive();
  conditions.onBattery = systemConditions_.onBattery();
  conditions.lowPowerModeEnabled = systemConditions_.lowPowerModeEnabled();
  conditions.thermalStateIsSerious = systemConditions_.thermalStateIsSerious();
  const PlaybackDecision decision = PlaybackDecision::evaluate(preferences, conditions);
  pauseReasons_.set(orvelle::pauseReasons(preferences, conditions));

  // The display coordinator ignores an unchanged power state itself.
  const bool onBattery = systemConditions_.onBattery();
  const bool lowPowerMode = systemConditions_.lowPowerModeEnabled();
  displayCoordinator_.updatePowerState(onBattery, lowPowerMode);
  displayCount_.set(displayCoordinator_.displayCount());

  // operator== ignores the reason unless paused: playing to playing does not signal the displays
  // again, while a pause whose reason moves from onBattery to screenLocked is stored and logged
  // without changing the displays' active state.
  if (decision == playbackDecision_.get()) return;
  playbackDecision_.set(decision);
  displayCoordinator_.setPlaybackActive(decision.isPlaying());
  policyLog_.info("playback decision: " + decision.logText());
}

void WallpaperSessionCoordinator::startStillFrames() {
  if (initialStillFrameTask_) initialStillFrameTask_->cancel();
  // The one-shot task gives a first capture after initialStillFrameDelay, apart from the repeating
  // timer's period.
  initialStillFrameTask_ = scheduler_.scheduleAfter(initialStillFrameDelay, SchedulerClock::continuous,
                                                    whileAlive([](WallpaperSessionCoordinator& self) { self.takeStillFrame(); }));
  // The old timer is dropped before a new one is scheduled, so restarting does not leave two
  // repeating captures.
  stillFrameTimer_.reset();
  stillFrameTimer_ = scheduler_.scheduleRepeating(stillFrameInterval, stillFrameTolerance,
                                                  whileAlive([](WallpaperSessionCoordinator& self) { self.takeStillFrame(); }));
}

void WallpaperSessionCoordinator::stopStillFrames() {
  if (initialStillFrameTask_) initialStillFrameTask_->cancel();
  stillFrameTimer_.reset();
}

void WallpaperSessionCoordinator::takeStillFrame() {
  if (!preferencesStore_.preferences().synchronizeSystemWallpaper) return;
  // A paused wallpaper is captured: its pages show their frozen frame.
  if (playbackDecision_.get().kind() == PlaybackDecision::Kind::disabled) return;
  displayCoordinator_.captureStillFrames(
      whileAlive([](WallpaperSessionCoordinator& self, StillFrames frames) { self.finishStillFrame(std::move(frames)); }));
}

void WallpaperSessionCoordinator::finishStillFrame(StillFrames frames) {
  // An empty capture leaves the current system pictures in place.
  if (frames.empty()) return;
  // Other work ran while the capture was pending. Frames that arrive after
  // synchronisation was switched off or the session stopped would replace the
  // pictures that were just restored, and nothing would put them back.
  if (stopped_ || !preferencesStore_.preferences().synchronizeSystemWallpaper) return;
  systemWallpaperSynchronizer_.applyStillFrames(frames);
}

void WallpaperSessionCoordinator::setInteracting(bool on) {
  // Setting the state it already has does nothing, so the Escape key, deactivation and stop() can
  // all call this freely.
  if (on == isInteracting_.get()) return;
  isInteracting_.set(on);
  if (on) {
    applicationInteraction_.activateApplication();
    displayCoordinator_.setInteractive(true);
    // The platform swallows Escape; an empty token (refused) leaves the menu and deactivation as ways out.
    escapeKeyMonitor_ = applicationInteraction_.monitorEscapeKey(
        whileAlive([](WallpaperSessionCoordinator& self) { self.setInteracting(false); }));
    resignActiveObserver_ = applicationInteraction_.observeApplicationDeactivation(
        whileAlive([](WallpaperSessionCoordinator& self) { self.setInteracting(false); }));
    log_.info("interaction mode entered");
  } else {
    displayCoordinator_.setInteractive(false);
    // Both handles are released on leaving; the next entry makes a fresh pair.
    escapeKeyMonitor_.reset();
    resignActiveObserver_.reset();
    log_.info("interaction mode left");
  }
}

void WallpaperSessionCoordinator::togglePause() {
  // Only the preference flips here; the change report then re-applies the preferences and
  // recomputes the decision on a later pass.
  preferencesStore_.modifyPreferences([](WallpaperPreferences& preferences) { preferences.userPaused = !preferences.userPaused; });
}

void WallpaperSessionCoordinator::reloadWallpaper() { displayCoordinator_.reloadAll(); }

Subscription WallpaperSessionCoordinator::subscribeToPlaybackDecision(std::function<void()> onChange) {
  return playbackDecision_.subscribe(std::move(onChange));
}

Subscription WallpaperSessionCoordinator::subscribeToPauseReasons(std::function<void()> onChange) {
  return pauseReasons_.subscribe(std::move(onChange));
}

Subscription WallpaperSessionCoordinator::subscribeToIsInteracting(std::function<void()> onChange) {
  return isInteracting_.subscribe(std::move(onChange));
}

Subscription WallpaperSessionCoordinator::subscribeToDisplayCount(std::function<void()> onChange) {
  return displayCount_.subscribe(std::move(onChange));
}

Subscription WallpaperSessionCoordinator::subscribe(const std::function<void()>& onChange) {
  // The returned Subscription's closure clears the vector holding all three, ending them together;
  // pause reasons are not among them.
  auto parts = std::make_shared<std::vector<Subscription>>();
  parts->push_back(playbackDecision_.subscribe(onChange));
  parts->push_back(isInteracting_.subscribe(onChange));
  parts->push_back(displayCount_.subscribe(onChange));
  return Subscription([parts] { parts->clear(); });
}

}  // namespace orvelle
