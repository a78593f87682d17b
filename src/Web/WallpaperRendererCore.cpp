#include "Web/WallpaperRendererCore.h"

#include <utility>

#include "Web/AddressHost.h"
#include "Web/PageBridge.h"

namespace orvelle {

namespace {

using Weak = std::weak_ptr<WallpaperRendererCore*>;

template <class Action>
std::function<void()> ifAlive(const Weak& weak, Action action) {
  return [weak, action = std::move(action)] {
    if (auto alive = weak.lock()) action(**alive);
  };
}

}  // namespace

WallpaperRendererCore::WallpaperRendererCore(WallpaperWebView& webView, Scheduler& scheduler, UrlOpener& urlOpener,
                                             std::optional<std::string> fallbackAddress)
    : webView_(webView),
      scheduler_(scheduler),
      urlOpener_(urlOpener),
      fallbackAddress_(std::move(fallbackAddress)),
      lifetime_(std::make_shared<WallpaperRendererCore*>(this)) {}

WallpaperRendererCore::~WallpaperRendererCore() = default;

void WallpaperRendererCore::load(const std::string& address) {
  requestedAddress_ = address;
  consecutiveCrashCount_ = 0;
  if (offlineRetryTask_) offlineRetryTask_->cancel();
  // A pending crash reload stays: when it fires it reloads the new address.
  startLoading(address);
}

void WallpaperRendererCore::reload() {
  if (!requestedAddress_) return;
  log_.info("reloading wallpaper");
  if (offlineRetryTask_) offlineRetryTask_->cancel();
  startLoading(*requestedAddress_);
}

void WallpaperRendererCore::startLoading(const std::string& address) {
  isShowingFallback_ = fallbackAddress_ && address == *fallbackAddress_;
  loadTimeoutTask_ = scheduler_.scheduleAfter(loadTimeout, SchedulerClock::monotonic, ifAlive(lifetime_, [](WallpaperRendererCore& self) {
    self.loadTimeoutTask_.reset();
    self.webView_.stopLoading();
    self.handleLoadFailure({false, "The request timed out."});
  }));
  if (addressScheme(address) == "file") {
    webView_.loadFile(address, addressFolder(address));
  } else {
    webView_.loadRequest(address);
  }
}

void WallpaperRendererCore::cancelLoadTimeout() { loadTimeoutTask_.reset(); }

void WallpaperRendererCore::didCommitNavigation() {
  cancelLoadTimeout();
  fallbackOnScreen_ = isShowingFallback_;
}

void WallpaperRendererCore::didFinishNavigation() {
  cancelLoadTimeout();
  consecutiveCrashCount_ = 0;
  hasFinishedLoadingContent_ = true;
  // The new document starts out playing; tell it that it is not.
  if (!isPlaybackActive_) deliverEvent("pause", "null");
}

void WallpaperRendererCore::didFailProvisionalNavigation(const WallpaperLoadError& error) {
  // A cancelled load was replaced by a newer one, whose timeout must stay.
  if (error.cancelled) return;
  cancelLoadTimeout();
  handleLoadFailure(error);
}

void WallpaperRendererCore::didFailNavigation(const WallpaperLoadError& error) {
  if (error.cancelled) return;
  log_.error("wallpaper navigation failed: " + error.description);
}

void WallpaperRendererCore::handleLoadFailure(const WallpaperLoadError& error) {
  if (!fallbackAddress_) return;
  if (isShowingFallback_) return;
  log_.error("wallpaper failed to load, showing built-in wallpaper: " + error.description);
  if (fallbackOnScreen_) {
    // A load that fails before committing leaves the previous page in place:
    // the built-in page is still running, and loading it again would restart
    // its animation at every retry while offline.
    isShowingFallback_ = true;
  } else {
    startLoading(*fallbackAddress_);
  }
  scheduleOfflineRetry();
}

void WallpaperRendererCore::scheduleOfflineRetry() {
  if (offlineRetryTask_) offlineRetryTask_->cancel();
  offlineRetryTask_ = scheduler_.scheduleAfter(offlineRetryDelay, SchedulerClock::continuous, ifAlive(lifetime_, [](WallpaperRendererCore& self) {
    if (!self.isShowingFallback_) return;  // something else was loaded meanwhile
    if (!self.requestedAddress_) return;
    self.log_.info("retrying wallpaper address after load failure");
    self.startLoading(*self.requestedAddress_);
  }));
}

void WallpaperRendererCore::webContentProcessDidTerminate() {
  // Whatever was loading died with the process, and nothing is on screen.
  cancelLoadTimeout();
  fallbackOnScreen_ = false;
  consecutiveCrashCount_ += 1;
  if (consecutiveCrashCount_ > maximumCrashReloads) {
    log_.fault("wallpaper web content crashed " + std::to_string(consecutiveCrashCount_) +
               " times in a row; giving up until the next manual reload");
    return;
  }
  const std::int64_t delaySeconds = std::int64_t{1} << consecutiveCrashCount_;
  log_.error("wallpaper web content process terminated; reloading in " + std::to_string(delaySeconds) + " s");
  if (crashReloadTask_) crashReloadTask_->cancel();
  crashReloadTask_ = scheduler_.scheduleAfter(std::chrono::seconds(delaySeconds), SchedulerClock::continuous,
                                              ifAlive(lifetime_, [](WallpaperRendererCore& self) { self.reload(); }));
}

WallpaperNavigationPolicy WallpaperRendererCore::decidePolicy(const WallpaperNavigationAction& action) {
  if (!action.linkActivated) return WallpaperNavigationPolicy::allow;
  if (!action.address || action.address->empty()) return WallpaperNavigationPolicy::allow;
  const auto current = webView_.currentAddress();
  const auto currentHost = current ? addressHost(*current) : std::nullopt;
  if (addressHost(*action.address) == currentHost) return WallpaperNavigationPolicy::allow;
  if (action.target == WallpaperNavigationAction::Target::subFrame) return WallpaperNavigationPolicy::allow;
  urlOpener_.open(*action.address);
  return WallpaperNavigationPolicy::cancel;
}

void WallpaperRendererCore::createWebView(const std::optional<std::string>& address) {
  if (address && !address->empty()) urlOpener_.open(*address);
}

void WallpaperRendererCore::setPlaybackActive(bool active) {
  if (active == isPlaybackActive_) return;
  isPlaybackActive_ = active;
  if (!active) {
    deliverEvent("pause", "null");
    if (!hasFinishedLoadingContent_) {
      pausedBeforeFirstPaint_ = true;
      webView_.setWebViewHidden(true);
      webView_.setAllMediaPlaybackSuspended(true);
      return;
    }
    const auto generation = ++pauseGeneration_;
    Weak weak = lifetime_;
    webView_.takeSnapshot([weak, generation](WallpaperFramePtr frame) {
      auto alive = weak.lock();
      if (!alive) return;
      auto& self = **alive;
      // Resumed (or resumed and paused again) before this arrived: drop it.
      if (self.isPlaybackActive_ || generation != self.pauseGeneration_) return;
      self.pausedFrame_ = frame;
      self.webView_.showPausedFrame(std::move(frame));
      self.webView_.setWebViewHidden(true);
      self.webView_.setAllMediaPlaybackSuspended(true);
    });
    return;
  }
  ++pauseGeneration_;
  pausedFrame_.reset();
  webView_.hidePausedFrame();
  webView_.setWebViewHidden(false);
  webView_.setAllMediaPlaybackSuspended(false);
  deliverEvent("resume", "null");
  if (pausedBeforeFirstPaint_) {
    pausedBeforeFirstPaint_ = false;
    log_.info("page loaded while paused; reloading on resume");
    reload();
  }
}

void WallpaperRendererCore::updateEnvironment(const WallpaperEnvironment& environment) {
  deliverEvent("environment", environment.jsonText());
}

void WallpaperRendererCore::captureStillFrame(std::function<void(std::optional<StillImage>)> completion) {
  if (isPlaybackActive_ && !webView_.isWebViewHidden()) {
    webView_.takeSnapshot([completion = std::move(completion)](WallpaperFramePtr frame) mutable {
      if (frame) {
        frame->encodeImage(std::move(completion));
      } else {
        completion(std::nullopt);
      }
    });
    return;
  }
  if (pausedFrame_) {
    pausedFrame_->encodeImage(std::move(completion));
  } else {
    completion(std::nullopt);
  }
}

void WallpaperRendererCore::deliverEvent(const std::string& name, const std::string& payload) {
  webView_.evaluateInMainFrame(eventDeliveryScript(name, payload));
}

}  // namespace orvelle
