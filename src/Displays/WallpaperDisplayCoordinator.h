#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Displays/AppearanceProviding.h"
#include "Displays/DesktopWallpaperWindowing.h"
#include "Displays/DesktopWindowsProviding.h"
#include "Displays/PlaylistEntries.h"
#include "Displays/ScreenProviding.h"
#include "Displays/WallpaperDisplayCoordinating.h"
#include "Displays/WallpaperLoadStateProviding.h"
#include "Displays/WallpaperRendererFactory.h"
#include "Foundation/LifetimeToken.h"
#include "Foundation/Log.h"
#include "Foundation/ObserverList.h"
#include "Foundation/Scheduler.h"
#include "Foundation/Subscription.h"
#include "Preferences/WallpaperPreferences.h"

namespace orvelle {

// One display's window, its renderer and the address the renderer was last
// told to load.
struct WallpaperDisplay {
  std::unique_ptr<DesktopWallpaperWindowing> window;
  std::unique_ptr<WallpaperContentRendering> renderer;
  std::string address;
  // Other windows hide all of it; its renderer was told so.
  bool covered = false;
  // Last, so it ends before the renderer it watches.
  Subscription loadFailureObservation;
};

// Keeps one wallpaper window and renderer on every connected display while the
// wallpaper is enabled. Main thread only.
class WallpaperDisplayCoordinator final : public WallpaperDisplayCoordinating, public WallpaperLoadStateProviding {
 public:
  // The tolerance given to the periodic reload timer.
  static constexpr Duration reloadTolerance = std::chrono::seconds(30);
  // Longer reload intervals are cut to this many minutes (about 136 years:
  // the most a seconds timer of the main loop can hold).
  static constexpr std::int64_t maximumReloadIntervalInMinutes = 4294967295LL / 60;

  // `bundledWallpaperAddress`: the built-in page, or none when it is missing.
  // `desktopWindows`: the other windows, which may hide a display; none where
  // the platform cannot tell. The references must outlive the coordinator.
  WallpaperDisplayCoordinator(std::optional<std::string> bundledWallpaperAddress, ScreenProviding& screens,
                              AppearanceProviding& appearance, DesktopWallpaperWindowFactory makeWindow,
                              WallpaperRendererFactory makeRenderer, Scheduler& scheduler,
                              DesktopWindowsProviding* desktopWindows = nullptr);
  ~WallpaperDisplayCoordinator() override;

  WallpaperDisplayCoordinator(const WallpaperDisplayCoordinator&) = delete;
  WallpaperDisplayCoordinator& operator=(const WallpaperDisplayCoordinator&) = delete;

  // The built-in viewer page (a file address) that shows video and picture
  // addresses; without one they load as they are. Set before `start()`.
  void setMediaViewerAddress(std::optional<std::string> address) { mediaViewerAddress_ = std::move(address); }

  // The items the playlists show now, in place of the stored addresses of the
  // displays they are for; displays whose item changed load it at once.
  void showPlaylistEntries(const PlaylistEntries& entries);

  [[nodiscard]] int displayCount() const override { return static_cast<int>(displays_.size()); }
  void start() override;
  void apply(const WallpaperPreferences& preferences) override;
  void updatePowerState(bool onBattery, bool lowPowerMode) override;
  void setPlaybackActive(bool active) override;
  void setInteractive(bool interactive) override;
  void reloadAll() override;
  // Reloads one display's page; false when it has no wallpaper window.
  bool reload(const DisplayIdentifier& identifier);
  // Told after a display's window came or went, its page changed or other
  // windows covered or uncovered it.
  [[nodiscard]] Subscription observeDisplayChanges(std::function<void()> action) { return displayObservers_.add(std::move(action)); }
  // One display after the other, each awaited before the next; a display
  // removed while it is awaited counts as having no image.
  void captureStillFrames(std::function<void(StillFrames)> completion) override;
  void stop() override;
  [[nodiscard]] ProcessIdentifiers webProcessIdentifiers() const override;
  // Displays whose renderer could not load its address, in table order.
  [[nodiscard]] std::vector<DisplayIdentifier> displaysFailingToLoad() const override;
  [[nodiscard]] Subscription observeLoadStates(std::function<void()> action) override { return loadStateObservers_.add(std::move(action)); }

  // The address a display shows, after the rules for addresses: its own list's
  // item, its own address, the shared list's item or the shared address, size placeholders filled, normalised; else the built-in page;
  // else "about:blank".
  [[nodiscard]] std::string resolvedAddress(const DisplayIdentifier& identifier, const ScreenFrame& frame) const;

  // For inspection (tests, the settings pane): displays in table order.
  [[nodiscard]] std::vector<DisplayIdentifier> displayIdentifiers() const;
  [[nodiscard]] const WallpaperDisplay* display(const DisplayIdentifier& identifier) const;
  [[nodiscard]] const WallpaperPreferences& preferences() const { return preferences_; }
  [[nodiscard]] bool isPlaybackActive() const { return isPlaybackActive_; }
  [[nodiscard]] bool isInteractive() const { return isInteractive_; }
  [[nodiscard]] bool hasReloadTimer() const { return reloadTimer_ != nullptr; }

 private:
  struct CaptureRun;

  void reconcileDisplays();
  void pushEnvironment();
  void updateCoverage();
  void scheduleReloadTimer();
  void makeDisplay(const ScreenDescription& screen, const DisplayIdentifier& identifier, std::string address);
  void removeDisplay(const DisplayIdentifier& identifier);
  void noteUnidentifiedScreen(const ScreenDescription& screen, std::unordered_set<std::string>& unidentified);
  void removeAllDisplays();
  [[nodiscard]] WallpaperEnvironment environmentFor(const ScreenDescription& screen, const DisplayIdentifier& identifier) const;
  WallpaperDisplay* findDisplay(const DisplayIdentifier& identifier);
  void captureNext(const std::shared_ptr<CaptureRun>& run);

  // Table order is the order in which displays got their window.
  std::vector<std::pair<DisplayIdentifier, WallpaperDisplay>> displays_;
  WallpaperPreferences preferences_;
  bool isPlaybackActive_ = true;
  bool isInteractive_ = false;
  bool onBattery_ = false;
  bool lowPowerMode_ = false;
  std::optional<std::string> bundledWallpaperAddress_;
  std::optional<std::string> mediaViewerAddress_;
  // The displays' switches under way come from a playlist moving on.
  bool crossFadeSwitches_ = false;
  PlaylistEntries playlistEntries_;
  ScreenProviding& screens_;
  AppearanceProviding& appearance_;
  DesktopWallpaperWindowFactory makeWindow_;
  WallpaperRendererFactory makeRenderer_;
  Scheduler& scheduler_;
  DesktopWindowsProviding* desktopWindows_;
  // The refused address text last reported per display, so it is said once.
  mutable std::unordered_map<DisplayIdentifier, std::string> rejectedAddresses_;
  // Screens without an identifier that the log has named, by name.
  std::unordered_set<std::string> unidentifiedScreensReported_;
  Logger log_{LogCategory::desktopwindows};
  ObserverList<> loadStateObservers_;
  ObserverList<> displayObservers_;
  // Captures under way; each ends when its last display has answered.
  std::vector<std::shared_ptr<CaptureRun>> captureRuns_;
  // Last, so they end first: nothing calls back into a half-destroyed coordinator.
  LifetimeToken<WallpaperDisplayCoordinator> lifetime_{*this};
  ScheduledTaskHandle reloadTimer_;
  std::vector<Subscription> observationTokens_;
};

}  // namespace orvelle
