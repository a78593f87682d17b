#include "Web/WallpaperRendererCore.h"

#include <utility>

#include "Web/AddressHost.h"
#include "Web/FileReadScope.h"
#include "Web/PageScripts.h"

namespace orvelle {

namespace {

constexpr std::string_view blankAddress = "about:blank";

}  // namespace

WallpaperRendererCore::WallpaperRendererCore(WallpaperWebView& webView, Scheduler& scheduler, ExternalAddressLauncher& launcher,
                                             const WallpaperEnvironment& environment, std::optional<std::string> fallbackAddress,
                                             SettledPages* freezer)
    : webView_(webView),
      scheduler_(scheduler),
      launcher_(launcher),
      fallbackAddress_(std::move(fallbackAddress)),
      environmentJson_(environment.jsonText()),
      freezerPage_(freezer ? freezer->watchPage() : nullptr) {
  installPageScripts();
}

void WallpaperRendererCore::installPageScripts() {
  webView_.setPageScripts(bridgeScript(environmentJson_), mediaSilencingScript());
}

WallpaperRendererCore::~WallpaperRendererCore() = default;

void WallpaperRendererCore::load(const std::string& address) {
  ++loadGeneration_;
  if (address != requestedAddress_) {
    // Another address: its failures are news.
    loggedFailure_.reset();
    failureLogQuiet_.reset();
  }
  requestedAddress_ = address;
  // A new address has not failed yet.
  failedToLoad_.set(false);
  consecutiveCrashCount_ = 0;
  if (offlineRetryTask_) offlineRetryTask_->cancel();
  // A pending crash reload stays: when it fires it reloads the new address.
  startLoading(address);
}

void WallpaperRendererCore::loadWithCrossFade(const std::string& address) {
  const bool seenPlaying = isPlaybackActive_ && !isCovered_ && hasFinishedLoadingContent_ && !frameShown_ && !webView_.isWebViewHidden();
  if (!seenPlaying || address == requestedAddress_) {
    load(address);
    return;
  }
  // The old page is caught before the new load replaces it; the load waits
  // for the snapshot (a few milliseconds) so that it shows the old page.
  const auto generation = ++loadGeneration_;
  const auto hiding = pauseGeneration_;
  webView_.takeSnapshot(lifetime_.guard([generation, hiding, address](WallpaperRendererCore& self, WallpaperFramePtr frame) {
    // Another load was asked for meanwhile: it stands.
    if (generation != self.loadGeneration_) return;
    // Paused, covered or shown again since: no fade, only the load.
    if (frame && hiding == self.pauseGeneration_ && !self.wantsViewHidden() && !self.frameShown_) {
      self.pausedFrame_ = frame;
      self.frameShown_ = true;
      self.crossFading_ = true;
      self.webView_.showPausedFrame(std::move(frame));
    }
    self.load(address);
  }));
}

void WallpaperRendererCore::finishCrossFade() {
  if (!crossFading_) return;
  const auto generation = pauseGeneration_;
  auto fade = lifetime_.guard([generation](WallpaperRendererCore& self) {
    if (!self.crossFading_ || generation != self.pauseGeneration_) return;
    self.crossFading_ = false;
    self.uncoveredFrameTask_.reset();
    self.pausedFrame_.reset();
    self.frameShown_ = false;
    self.webView_.fadeOutPausedFrame(crossFadeDuration);
  });
  releaseFrameOnceDrawn(std::move(fade));
}

void WallpaperRendererCore::reload() {
  if (!requestedAddress_) return;
  log_.info("reloading wallpaper");
  if (offlineRetryTask_) offlineRetryTask_->cancel();
  startLoading(*requestedAddress_);
}

void WallpaperRendererCore::startLoading(const std::string& address) {
  isShowingFallback_ = fallbackAddress_ && address == *fallbackAddress_;
  loadUnderWay_ = false;
  lastLoadCancelled_ = false;
  addressLoading_ = address;
  loadBegan();
  // A stopped process would hold the load until resume.
  updateFreezing();
  // Replacing the handle cancels the timeout of any earlier load.
  loadTimeoutTask_ = scheduler_.scheduleAfter(loadTimeout, SchedulerClock::monotonic, lifetime_.guard([](WallpaperRendererCore& self) {
    self.loadTimeoutTask_.reset();
    // The load ended in a way that was not reported as a failure: nothing is stuck.
    if (!self.webView_.isLoading()) return;
    // Stopped here, so its cancellation is no news.
    self.addressLoading_.reset();
    self.webView_.stopLoading();
    self.loadUnderWay_ = false;
    self.handleLoadFailure({false, "The request timed out."});
  }));
  if (addressScheme(address) == "file") {
    webView_.loadFile(address, addressFolder(address));
  } else {
    webView_.loadRequest(address);
  }
}

void WallpaperRendererCore::cancelLoadTimeout() { loadTimeoutTask_.reset(); }

void WallpaperRendererCore::loadBegan() {
  if (loadUnderWay_) return;
  loadUnderWay_ = true;
  environmentRevisionAtLoadStart_ = environmentRevision_;
}

void WallpaperRendererCore::didStartNavigation() {
  loadBegan();
  updateFreezing();
}

void WallpaperRendererCore::didCommitNavigation(int httpStatus, const std::optional<std::string>& address) {
  cancelLoadTimeout();
  const auto asked = std::exchange(addressLoading_, std::nullopt);
  if (asked && *asked != blankAddress && address == blankAddress) {
    // The engine put an empty page in place of what was asked (it does so for
    // ports it blocks): that is a failed load, not a page.
    loadUnderWay_ = false;
    fallbackOnScreen_ = false;
    handleLoadFailure({false, "The web engine refused to load the address."});
    return;
  }
  fallbackOnScreen_ = isShowingFallback_;
  if (!isShowingFallback_) failedToLoad_.set(false);
  // The scripts were replaced while this load was under way, so its document
  // may have started with the older record: hand it the current one.
  if (loadUnderWay_ && environmentRevision_ != environmentRevisionAtLoadStart_) deliverEvent("environment", environmentJson_);
  loadUnderWay_ = false;
  if (httpStatus >= 400) {
    log_.error("wallpaper page answered with HTTP status " + std::to_string(httpStatus) + "; showing the page the server sent");
  }
}

void WallpaperRendererCore::didFinishNavigation() {
  cancelLoadTimeout();
  if (!isShowingFallback_) noteRequestedAddressLoaded();
  consecutiveCrashCount_ = 0;
  hasFinishedLoadingContent_ = true;
  // The new document starts out playing; tell it that it is not.
  if (!isPlaybackActive_) deliverEvent("pause", "null");
  finishCrossFade();
  updateFreezing();
}

void WallpaperRendererCore::didFailProvisionalNavigation(const WallpaperLoadError& error) {
  if (error.cancelled) {
    lastLoadCancelled_ = true;
    // A load replaced by a newer one leaves the newer one's timeout armed; a
    // load cancelled with nothing after it (stopped, or a link handed to the
    // browser) has nothing left to time out, and the page on screen stays.
    if (!webView_.isLoading()) {
      cancelLoadTimeout();
      loadUnderWay_ = false;
      noteCancelledLoad();
    }
    return;
  }
  cancelLoadTimeout();
  loadUnderWay_ = false;
  addressLoading_.reset();
  handleLoadFailure(error);
}

void WallpaperRendererCore::didStopLoading() {
  // Looked at on a later pass: the engine may report the failure itself right after.
  stoppedLoadCheck_ = scheduler_.runLater(lifetime_.guard([](WallpaperRendererCore& self) {
    self.settleStoppedLoad();
    self.updateFreezing();
  }));
}

void WallpaperRendererCore::settleStoppedLoad() {
  if (webView_.isLoading() || !loadUnderWay_) return;
  loadUnderWay_ = false;
  cancelLoadTimeout();
  if (lastLoadCancelled_) {
    noteCancelledLoad();
    return;
  }
  addressLoading_.reset();
  handleLoadFailure({false, "The web engine refused to load the address."});
}

void WallpaperRendererCore::didFailNavigation(const WallpaperLoadError& error) {
  if (error.cancelled) return;
  log_.error("wallpaper navigation failed: " + error.description);
}

void WallpaperRendererCore::handleLoadFailure(const WallpaperLoadError& error) {
  if (!fallbackAddress_) return;
  if (isShowingFallback_) return;
  logLoadFailure(error.description);
  failedToLoad_.set(true);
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
  offlineRetryTask_ = scheduler_.scheduleAfter(offlineRetryDelay, SchedulerClock::continuous, lifetime_.guard([](WallpaperRendererCore& self) {
    if (!self.isShowingFallback_) return;  // something else was loaded meanwhile
    if (!self.requestedAddress_) return;
    const std::string retrying = "retrying wallpaper address after load failure";
    // Once a minute for as long as it is offline: only the first says so aloud.
    if (self.failureLogQuiet_ && !self.failureLogQuiet_->isCancelled() && self.loggedFailure_) {
      self.log_.debug(retrying);
    } else {
      self.log_.info(retrying);
    }
    self.startLoading(*self.requestedAddress_);
  }));
}

void WallpaperRendererCore::logLoadFailure(const std::string& description) {
  const std::string message = "wallpaper failed to load, showing built-in wallpaper: " + description;
  const bool quiet = failureLogQuiet_ && !failureLogQuiet_->isCancelled();
  if (quiet && loggedFailure_ == description) {
    log_.debug(message);
    return;
  }
  log_.error(message);
  loggedFailure_ = description;
  failureLogQuiet_ = scheduler_.scheduleAfter(repeatedFailureLogInterval, SchedulerClock::continuous,
                                              lifetime_.guard([](WallpaperRendererCore& self) { self.failureLogQuiet_.reset(); }));
}

void WallpaperRendererCore::noteRequestedAddressLoaded() {
  if (!loggedFailure_) return;
  loggedFailure_.reset();
  failureLogQuiet_.reset();
  log_.info("wallpaper address loaded again after failing to load");
}

void WallpaperRendererCore::noteCancelledLoad() {
  const auto asked = std::exchange(addressLoading_, std::nullopt);
  if (!asked) return;
  // Nothing else will load: a reload the person asked for ends here.
  log_.error("wallpaper load was cancelled before it showed anything; the page on screen stays: " + asked->substr(0, 200));
}

void WallpaperRendererCore::webContentProcessDidTerminate(WebContentTermination reason) {
  if (reason == WebContentTermination::exceededMemoryLimit) {
    log_.error("wallpaper web content process went over its memory limit and was ended");
  }
  // Whatever was loading died with the process, and nothing is on screen.
  cancelLoadTimeout();
  loadUnderWay_ = false;
  addressLoading_.reset();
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
                                              lifetime_.guard([](WallpaperRendererCore& self) { self.reload(); }));
}

bool WallpaperRendererCore::mayBeOwnScriptsGesture() const {
  return scriptsInFlight_ > 0 || inScriptGestureGrace_;
}

WallpaperNavigationPolicy WallpaperRendererCore::decidePolicy(const WallpaperNavigationAction& given) {
  // A page hearing an event runs inside the script that delivered it: its
  // clicks then would pass for the person's.
  WallpaperNavigationAction action = given;
  if (mayBeOwnScriptsGesture()) action.userGesture = false;
  const bool hasAddress = action.address && !action.address->empty();
  if (hasAddress && action.target != WallpaperNavigationAction::Target::newWindow && isOutsideFileReadScope(*action.address)) {
    didRefuseLocalFile(*action.address);
    return WallpaperNavigationPolicy::cancel;
  }
  // The wallpaper never opens windows of its own: what would open one goes to
  // the browser, if the person asked for it.
  if (action.target == WallpaperNavigationAction::Target::newWindow) {
    if (hasAddress) launcher_.open(*action.address, action.userGesture);
    return WallpaperNavigationPolicy::cancel;
  }
  if (!action.linkActivated || !hasAddress) return WallpaperNavigationPolicy::allow;
  const auto current = webView_.currentAddress();
  const auto currentHost = current ? addressHost(*current) : std::nullopt;
  if (addressHost(*action.address) == currentHost) return WallpaperNavigationPolicy::allow;
  if (action.target == WallpaperNavigationAction::Target::subFrame) return WallpaperNavigationPolicy::allow;
  // A link to another host leaves the wallpaper or goes nowhere; a scripted
  // click must not replace the page behind the person's back either.
  launcher_.open(*action.address, action.userGesture);
  return WallpaperNavigationPolicy::cancel;
}

WallpaperNavigationPolicy WallpaperRendererCore::decideResponse(const WallpaperResponse& response) {
  if (!response.attachment && response.canShow) return WallpaperNavigationPolicy::allow;
  log_.error("refused a download, a wallpaper only shows pages: " + response.address.substr(0, 200));
  return WallpaperNavigationPolicy::cancel;
}

void WallpaperRendererCore::createWebView(const std::optional<std::string>& address, bool userGesture) {
  if (address && !address->empty()) launcher_.open(*address, userGesture && !mayBeOwnScriptsGesture());
}

std::string WallpaperRendererCore::mediaViewerPath() const {
  if (!mediaViewerAddress_) return {};
  return filePathOfAddress(*mediaViewerAddress_).value_or("");
}

bool WallpaperRendererCore::isOutsideFileReadScope(const std::string& address) const {
  const auto path = filePathOfAddress(address);
  if (!path) return addressScheme(address) == "file";  // a file address that names no local path
  if (addressLoading_ && filePathOfAddress(*addressLoading_) == path) return false;
  // With no page yet, nothing but this renderer can be navigating.
  const auto current = webView_.currentAddress();
  if (!current) return false;
  const auto scope = FileReadScope::forDocument(*current, mediaViewerPath());
  return !scope || !scope->allowsPath(*path);
}

void WallpaperRendererCore::didRefuseLocalFile(const std::string& address) {
  const auto path = filePathOfAddress(address);
  log_.error("refused a local file outside the wallpaper page's folder: " + path.value_or(address).substr(0, 300));
}

void WallpaperRendererCore::didReportMediaFailure(const std::string& description) {
  const auto current = webView_.currentAddress();
  const auto viewer = mediaViewerPath();
  if (!current || viewer.empty() || filePathOfAddress(*current) != viewer) return;
  handleLoadFailure({false, "the video or picture cannot be shown: " + description.substr(0, 200)});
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
      updateFreezing();
      return;
    }
    if (isCovered_) {
      // Already behind its frame (or about to be): only the media stop.
      webView_.setAllMediaPlaybackSuspended(true);
      updateFreezing();
      return;
    }
    if (crossFading_) {
      // The page before stays up, as the paused frame, and the new one waits
      // behind it unseen until resume.
      crossFading_ = false;
      ++pauseGeneration_;
      uncoveredFrameTask_.reset();
      webView_.setWebViewHidden(true);
      webView_.setAllMediaPlaybackSuspended(true);
      updateFreezing();
      return;
    }
    freezeView();
    return;
  }
  // Running again before the page hears or shows anything: it sees "pause",
  // then "resume", and never a stop.
  updateFreezing();
  if (isCovered_) {
    // Playing again, still unseen: the view stays hidden behind its frame.
    webView_.setAllMediaPlaybackSuspended(false);
    deliverEvent("resume", "null");
  } else {
    ++pauseGeneration_;
    uncoveredFrameTask_.reset();
    pausedFrame_.reset();
    frameShown_ = false;
    webView_.hidePausedFrame();
    webView_.setWebViewHidden(false);
    webView_.setAllMediaPlaybackSuspended(false);
    deliverEvent("resume", "null");
  }
  if (pausedBeforeFirstPaint_) {
    pausedBeforeFirstPaint_ = false;
    log_.info("page loaded while paused; reloading on resume");
    reload();
  }
}

void WallpaperRendererCore::freezeView() {
  const auto generation = ++pauseGeneration_;
  uncoveredFrameTask_.reset();
  if (!hasFinishedLoadingContent_) {
    webView_.setWebViewHidden(true);
    return;
  }
  webView_.takeSnapshot(lifetime_.guard([generation](WallpaperRendererCore& self, WallpaperFramePtr frame) {
    // Shown again (or shown and hidden again) before this arrived: drop it.
    if (!self.wantsViewHidden() || generation != self.pauseGeneration_) return;
    self.pausedFrame_ = frame;
    self.frameShown_ = true;
    self.webView_.showPausedFrame(std::move(frame));
    self.webView_.setWebViewHidden(true);
    if (!self.isPlaybackActive_) self.webView_.setAllMediaPlaybackSuspended(true);
    self.updateFreezing();
  }));
}

void WallpaperRendererCore::setCovered(bool covered) {
  if (covered == isCovered_) return;
  isCovered_ = covered;
  if (!isPlaybackActive_) return;  // paused: hidden behind its frame either way
  if (covered) {
    crossFading_ = false;
    freezeView();
    return;
  }
  // The frame stays over the view until the page has drawn behind it.
  const auto generation = ++pauseGeneration_;
  webView_.setWebViewHidden(false);
  if (!frameShown_) return;
  auto drop = lifetime_.guard([generation](WallpaperRendererCore& self) {
    if (generation == self.pauseGeneration_ && !self.wantsViewHidden()) self.dropUncoveredFrame();
  });
  releaseFrameOnceDrawn(std::move(drop));
}

void WallpaperRendererCore::releaseFrameOnceDrawn(std::function<void()> release) {
  webView_.whenPageDrawn(release);
  uncoveredFrameTask_ = scheduler_.scheduleAfter(uncoveredFrameHold, SchedulerClock::monotonic, std::move(release));
}

void WallpaperRendererCore::dropUncoveredFrame() {
  uncoveredFrameTask_.reset();
  pausedFrame_.reset();
  frameShown_ = false;
  webView_.hidePausedFrame();
}

void WallpaperRendererCore::updateEnvironment(const WallpaperEnvironment& environment) {
  auto json = environment.jsonText();
  if (json != environmentJson_) {
    // A reload or the next page starts with the current record, not the one
    // this renderer was built with.
    environmentJson_ = std::move(json);
    ++environmentRevision_;
    installPageScripts();
  }
  deliverEvent("environment", environmentJson_);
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

bool WallpaperRendererCore::isSettledForFreezing() const {
  return !isPlaybackActive_ && (frameShown_ || pausedBeforeFirstPaint_) && !loadUnderWay_ && !webView_.isLoading();
}

void WallpaperRendererCore::updateFreezing() {
  if (freezerPage_) freezerPage_->setSettled(isSettledForFreezing());
}

void WallpaperRendererCore::deliverEvent(const std::string& name, const std::string& payload) {
  ++scriptsInFlight_;
  webView_.deliverPageEvent(name, payload, lifetime_.guard([](WallpaperRendererCore& self) {
    if (self.scriptsInFlight_ > 0) --self.scriptsInFlight_;
    self.inScriptGestureGrace_ = true;
    self.scriptGestureGraceTask_ = self.scheduler_.scheduleAfter(scriptGestureGrace, SchedulerClock::monotonic, [&self] {
      self.inScriptGestureGrace_ = false;
    });
  }));
}

}  // namespace orvelle
