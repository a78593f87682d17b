#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/LifetimeToken.h"
#include "Foundation/Observable.h"
#include "Foundation/Log.h"
#include "Foundation/Scheduler.h"
#include "Foundation/StillImage.h"
#include "Web/ExternalAddressLauncher.h"
#include "Web/SettledPages.h"
#include "Web/WallpaperEnvironment.h"
#include "Web/WallpaperWebView.h"

namespace orvelle {

// A navigation that failed, as the renderer needs to know it.
struct WallpaperLoadError {
  // The navigation was cancelled (superseded or stopped): not a failure.
  bool cancelled = false;
  std::string description;
};

// A navigation the page or the user started, for the navigation policy.
struct WallpaperNavigationAction {
  enum class Target { mainFrame, subFrame, newWindow };
  bool linkActivated = false;
  std::optional<std::string> address;
  Target target = Target::mainFrame;
  // The person's own input caused it (a real click or key), not a script.
  bool userGesture = false;
};

enum class WallpaperNavigationPolicy { allow, cancel };

// Why the web content process went away.
enum class WebContentTermination { crashed, exceededMemoryLimit };

// The answer to a navigation, before the engine shows it.
struct WallpaperResponse {
  std::string address;
  // "Content-Disposition: attachment": the server asks for a download.
  bool attachment = false;
  // The engine can show this type of content.
  bool canShow = true;
};

// The logic of one wallpaper page, independent of the web engine: what to load,
// the built-in page and its offline retry, crash recovery, pause and resume,
// and which links stay in the wallpaper. The web view adapter forwards its
// events here and carries out what this asks of `WallpaperWebView`.
class WallpaperRendererCore {
 public:
  static constexpr Duration offlineRetryDelay = std::chrono::seconds(60);
  // While an address keeps failing the same way (offline), its failure is
  // logged at once and then no more than this often.
  static constexpr Duration repeatedFailureLogInterval = std::chrono::hours(1);
  // The web engine has no per-request timeout: a load that has not committed
  // after this long is stopped and treated as a failed one.
  static constexpr Duration loadTimeout = std::chrono::seconds(60);
  static constexpr std::int64_t maximumCrashReloads = 5;
  // The engine runs the scripts this renderer evaluates as if the person had
  // acted, and a page may carry that on through a short timer; for this long
  // after such a script a navigation's "gesture" may be the page's own.
  static constexpr Duration scriptGestureGrace = std::chrono::milliseconds(1500);
  // A page uncovered keeps its last frame over it until it has drawn again,
  // so the display never flashes empty; a page too busy to draw gets no longer.
  static constexpr Duration uncoveredFrameHold = std::chrono::seconds(2);
  static constexpr Duration crossFadeDuration = std::chrono::milliseconds(800);

  // Installs the page scripts for `environment` at once; nothing is loaded yet.
  // With a `freezer` (which must outlive the core), a paused page that keeps
  // its process busy may be stopped once its still frame is on screen.
  WallpaperRendererCore(WallpaperWebView& webView, Scheduler& scheduler, ExternalAddressLauncher& launcher,
                        const WallpaperEnvironment& environment, std::optional<std::string> fallbackAddress,
                        SettledPages* freezer = nullptr);
  ~WallpaperRendererCore();
  WallpaperRendererCore(const WallpaperRendererCore&) = delete;
  WallpaperRendererCore& operator=(const WallpaperRendererCore&) = delete;

  void load(const std::string& address);
  // As load(), with the page on screen held over the new one and faded out
  // once that has drawn. Only while the page is seen playing: paused or
  // covered, the address loads as by load(), with no snapshot and no fade.
  void loadWithCrossFade(const std::string& address);
  void reload();
  void setPlaybackActive(bool active);
  // Covered, the view is hidden behind its last frame whether playing or not;
  // the page hears nothing but the browser's own visibility change.
  void setCovered(bool covered);
  void updateEnvironment(const WallpaperEnvironment& environment);
  // Runs `completion` exactly once: at once with the frozen image while paused,
  // else when the snapshot arrives.
  void captureStillFrame(std::function<void(std::optional<StillImage>)> completion);

  // Web view events.
  // A navigation began, whoever started it.
  void didStartNavigation();
  // `httpStatus`: the main document's HTTP status, 0 when it has none (files,
  // built-in pages). `address`: what committed, when known.
  void didCommitNavigation(int httpStatus = 0, const std::optional<std::string>& address = std::nullopt);
  void didFinishNavigation();
  void didFailProvisionalNavigation(const WallpaperLoadError& error);
  void didFailNavigation(const WallpaperLoadError& error);
  // The view stopped loading. A load that ends without committing and without
  // a reported failure (the engine blocks some ports without a word) is a failure.
  void didStopLoading();
  void webContentProcessDidTerminate(WebContentTermination reason = WebContentTermination::crashed);
  WallpaperNavigationPolicy decidePolicy(const WallpaperNavigationAction& action);
  // A wallpaper never downloads: answers it cannot show are refused.
  WallpaperNavigationPolicy decideResponse(const WallpaperResponse& response);
  // The page asked for a new window: it opens in the browser, never here.
  void createWebView(const std::optional<std::string>& address, bool userGesture);
  // The engine refused the page a local file outside what it may read.
  void didRefuseLocalFile(const std::string& address);
  // The built-in media viewer could not show its video or picture: the
  // built-in wallpaper stands in, as for an address that fails to load.
  // Ignored from any other page.
  void didReportMediaFailure(const std::string& description);

  // Where the built-in media viewer page lives (a file address).
  void setMediaViewerAddress(std::optional<std::string> address) { mediaViewerAddress_ = std::move(address); }

  // State, for the adapter and for tests.
  [[nodiscard]] const std::optional<std::string>& requestedAddress() const { return requestedAddress_; }
  [[nodiscard]] const std::optional<std::string>& fallbackAddress() const { return fallbackAddress_; }
  [[nodiscard]] bool isShowingFallback() const { return isShowingFallback_; }
  // The requested address failed and the built-in page stands in for it; false
  // again once a page of the requested address commits or another is asked for.
  [[nodiscard]] bool failedToLoad() const { return failedToLoad_.get(); }
  [[nodiscard]] Subscription observeLoadFailure(std::function<void()> action) { return failedToLoad_.subscribe(std::move(action)); }
  [[nodiscard]] bool isPlaybackActive() const { return isPlaybackActive_; }
  [[nodiscard]] bool isCovered() const { return isCovered_; }
  [[nodiscard]] bool hasFinishedLoadingContent() const { return hasFinishedLoadingContent_; }
  [[nodiscard]] bool pausedBeforeFirstPaint() const { return pausedBeforeFirstPaint_; }
  [[nodiscard]] std::int64_t consecutiveCrashCount() const { return consecutiveCrashCount_; }
  [[nodiscard]] bool hasPendingOfflineRetry() const { return offlineRetryTask_ && !offlineRetryTask_->isCancelled(); }
  [[nodiscard]] bool hasPendingCrashReload() const { return crashReloadTask_ && !crashReloadTask_->isCancelled(); }
  [[nodiscard]] bool hasPendingLoadTimeout() const { return loadTimeoutTask_ && !loadTimeoutTask_->isCancelled(); }
  [[nodiscard]] const std::string& environmentJson() const { return environmentJson_; }
  // Paused with its still frame up and nothing loading: its process may be stopped.
  [[nodiscard]] bool isSettledForFreezing() const;

 private:
  void startLoading(const std::string& address);
  void handleLoadFailure(const WallpaperLoadError& error);
  void scheduleOfflineRetry();
  // Logs a failure of the requested address, unless the same failure was
  // logged within the last hour; repeats go to the debug log.
  void logLoadFailure(const std::string& description);
  // The requested address loaded: a failure it had is over.
  void noteRequestedAddressLoaded();
  // Our own load was cancelled with nothing loading after it.
  void noteCancelledLoad();
  void deliverEvent(const std::string& name, const std::string& payload);
  [[nodiscard]] bool mayBeOwnScriptsGesture() const;
  // A navigation to a local file the page on screen may not read, and that
  // this renderer did not start itself.
  [[nodiscard]] bool isOutsideFileReadScope(const std::string& address) const;
  [[nodiscard]] std::string mediaViewerPath() const;
  void cancelLoadTimeout();
  void loadBegan();
  void installPageScripts();
  [[nodiscard]] bool wantsViewHidden() const { return !isPlaybackActive_ || isCovered_; }
  // The view goes behind a snapshot of itself (at once, with nothing to
  // show, before the first load finished).
  void freezeView();
  void dropUncoveredFrame();
  // Runs `release` once the page behind the frame has drawn, or after
  // `uncoveredFrameHold` for a page too busy to draw; whichever comes first
  // (the other finds nothing left to do).
  void releaseFrameOnceDrawn(std::function<void()> release);
  // The new page of a cross-fade finished loading: fade once it has drawn.
  void finishCrossFade();
  void settleStoppedLoad();
  // Tells the freezer whether this page may be stopped; when it may not, any
  // stopped process runs again before this returns.
  void updateFreezing();

  WallpaperWebView& webView_;
  Scheduler& scheduler_;
  ExternalAddressLauncher& launcher_;
  std::optional<std::string> fallbackAddress_;
  std::optional<std::string> mediaViewerAddress_;
  Logger log_{LogCategory::webrendering};

  // The record every new document starts with, kept current.
  std::string environmentJson_;
  // Counts environment changes, so a commit can tell whether its document may
  // have started with an older record.
  std::uint64_t environmentRevision_ = 0;
  std::uint64_t environmentRevisionAtLoadStart_ = 0;
  bool loadUnderWay_ = false;
  // The address this renderer asked for and that has not committed or ended yet.
  std::optional<std::string> addressLoading_;
  // The last load that ended was cancelled, which is not a failure.
  bool lastLoadCancelled_ = false;

  std::optional<std::string> requestedAddress_;
  bool isShowingFallback_ = false;
  Observable<bool> failedToLoad_{false};
  bool isPlaybackActive_ = true;
  bool isCovered_ = false;
  bool hasFinishedLoadingContent_ = false;
  bool pausedBeforeFirstPaint_ = false;
  std::int64_t consecutiveCrashCount_ = 0;
  // The built-in page is what the view shows now (it committed and nothing
  // committed or crashed since), so a failed retry can leave it where it is.
  bool fallbackOnScreen_ = false;
  // The frame shown in place of the hidden view (paused or covered).
  WallpaperFramePtr pausedFrame_;
  // The frame view is up (with pausedFrame_, or black when the snapshot failed).
  bool frameShown_ = false;
  // Tells a snapshot (or a first drawing) that arrives late which hiding it belongs to.
  std::uint64_t pauseGeneration_ = 0;
  ScheduledTaskHandle uncoveredFrameTask_;
  // The frame up is the page before a cross-fade, held until the new one has drawn.
  bool crossFading_ = false;
  // Counts loads, so a cross-fade's snapshot that arrives after another load drops its own.
  std::uint64_t loadGeneration_ = 0;
  std::unique_ptr<SettledPage> freezerPage_;

  ScheduledTaskHandle offlineRetryTask_;
  // The failure last logged at error level while the address keeps failing,
  // and the quiet hour after it.
  std::optional<std::string> loggedFailure_;
  ScheduledTaskHandle failureLogQuiet_;
  ScheduledTaskHandle crashReloadTask_;
  ScheduledTaskHandle loadTimeoutTask_;
  ScheduledTaskHandle stoppedLoadCheck_;
  // Scripts this renderer evaluated that have not finished, and the grace after the last one.
  int scriptsInFlight_ = 0;
  bool inScriptGestureGrace_ = false;
  ScheduledTaskHandle scriptGestureGraceTask_;
  // Async completions are guarded and do nothing once the core is gone.
  LifetimeToken<WallpaperRendererCore> lifetime_{*this};
};

}  // namespace orvelle
