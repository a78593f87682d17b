#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Displays/WallpaperDisplayCoordinating.h"
#include "Foundation/LifetimeToken.h"
#include "Foundation/Log.h"
#include "Foundation/Observable.h"
#include "Foundation/Scheduler.h"
#include "Foundation/Subscription.h"
#include "Playback/ApplicationInteraction.h"
#include "Playback/PlaybackDecision.h"
#include "Playback/SystemPlaybackConditionProviding.h"
#include "Preferences/PreferencesProviding.h"
#include "Preferences/WallpaperPreferences.h"
#include "SystemWallpaper/SystemWallpaperSynchronizing.h"

namespace orvelle {

// The centre of the running program: applies each distinct preferences value
// to the displays, derives and publishes the playback decision, keeps the
// system desktop pictures in step with still frames, and runs interaction mode.
//
// Main thread only. The collaborators must outlive the coordinator; every
// callback it hands out holds it weakly and does nothing once it is gone.
class WallpaperSessionCoordinator {
 public:
  static constexpr Duration initialStillFrameDelay = std::chrono::seconds(20);
  static constexpr Duration stillFrameInterval = std::chrono::seconds(600);
  static constexpr Duration stillFrameTolerance = std::chrono::seconds(60);

  WallpaperSessionCoordinator(PreferencesProviding& preferencesStore, SystemPlaybackConditionProviding& systemConditions,
                              WallpaperDisplayCoordinating& displayCoordinator,
                              SystemWallpaperSynchronizing& systemWallpaperSynchronizer, Scheduler& scheduler,
                              ApplicationInteraction& applicationInteraction);
  ~WallpaperSessionCoordinator();
  WallpaperSessionCoordinator(const WallpaperSessionCoordinator&) = delete;
  WallpaperSessionCoordinator& operator=(const WallpaperSessionCoordinator&) = delete;

  void start();
  void stop();

  void setInteracting(bool on);
  // One in-place change of the stored preferences; applied through observation.
  void togglePause();
  void reloadWallpaper();

  [[nodiscard]] const PlaybackDecision& playbackDecision() const { return playbackDecision_.get(); }
  // Every rule holding the wallpaper paused, the decision's reason first.
  [[nodiscard]] const std::vector<PlaybackPauseReason>& pauseReasons() const { return pauseReasons_.get(); }
  [[nodiscard]] bool isInteracting() const { return isInteracting_.get(); }
  [[nodiscard]] int displayCount() const { return displayCount_.get(); }

  // Told after the value changed (never for an equal assignment).
  [[nodiscard]] Subscription subscribeToPlaybackDecision(std::function<void()> onChange);
  [[nodiscard]] Subscription subscribeToIsInteracting(std::function<void()> onChange);
  [[nodiscard]] Subscription subscribeToPauseReasons(std::function<void()> onChange);
  [[nodiscard]] Subscription subscribeToDisplayCount(std::function<void()> onChange);
  // Told after any of the three changed, for views that redraw from all of them.
  [[nodiscard]] Subscription subscribe(const std::function<void()>& onChange);

 private:
  // Wraps `action` so that it runs only while this coordinator exists.
  template <class Action>
  auto whileAlive(Action action) {
    return lifetime_.guard(std::move(action));
  }

  void observePreferences();
  void applyPreferences();
  void recomputePlaybackDecision();
  void startStillFrames();
  void stopStillFrames();
  void takeStillFrame();
  void finishStillFrame(StillFrames frames);

  Observable<PlaybackDecision> playbackDecision_{PlaybackDecision::playing()};
  Observable<std::vector<PlaybackPauseReason>> pauseReasons_;
  Observable<bool> isInteracting_{false};
  Observable<int> displayCount_{0};
  PreferencesProviding& preferencesStore_;
  SystemPlaybackConditionProviding& systemConditions_;
  WallpaperDisplayCoordinating& displayCoordinator_;
  SystemWallpaperSynchronizing& systemWallpaperSynchronizer_;
  Scheduler& scheduler_;
  ApplicationInteraction& applicationInteraction_;
  std::optional<WallpaperPreferences> lastAppliedPreferences_;
  bool stopped_ = false;
  Logger log_{LogCategory::lifecycle};
  Logger policyLog_{LogCategory::playbackpolicy};

  // Guards the callbacks; it ends first thing in the destructor.
  LifetimeToken<WallpaperSessionCoordinator> lifetime_{*this};

  // Registrations and timers last, so they end before anything they call into.
  Subscription preferencesObservation_;
  ScheduledTaskHandle pendingPreferencesApply_;
  ScheduledTaskHandle initialStillFrameTask_;
  ScheduledTaskHandle stillFrameTimer_;
  Subscription escapeKeyMonitor_;
  Subscription resignActiveObserver_;
};

}  // namespace orvelle
