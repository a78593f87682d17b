/*
 * Keeps one wallpaper window and renderer for each identified screen, rebuilt by reconcileDisplays
 * whenever preferences, playlist items, screens or wake events change. Each pass resolves every
 * display's address, then creates, moves, switches or removes entries in displays_, which keeps
 * creation order. Power, appearance and coverage changes reach existing renderers without a
 * reload. Still-frame captures walk the table one display at a time through shared CaptureRun
 * records, which use turn numbers and a lifetime watch to cope with removed displays and a
 * destroyed coordinator.
 */
#include "Displays/WallpaperDisplayCoordinator.h"

#include "Foundation/TextTrimming.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "BuildConfiguration.h"
#include "Displays/DisplayCoverage.h"
#include "Preferences/WallpaperAddressRules.h"

namespace orvelle {

// One captureStillFrames() call: the displays still to ask, in table order, and
// the images collected so far.
struct WallpaperDisplayCoordinator::CaptureRun {
  // Displays not yet asked, stored reversed.
  std::vector<DisplayIdentifier> remaining;
  StillFrames frames;
  std::function<void(StillFrames)> completion;
  // The display being awaited and the number of its turn; an answer for an
  // older turn (the display was removed meanwhile) is dropped.
  std::optional<DisplayIdentifier> awaiting;
  // Bumped on each request and when the awaited display is removed, so a stale callback sees a
  // mismatch.
  std::uint64_t turn = 0;
  ScheduledTaskHandle resume;
};

WallpaperDisplayCoordinator::WallpaperDisplayCoordinator(std::optional<std::string> bundledWallpaperAddress,
                                                         ScreenProviding& screens, AppearanceProviding& appearance,
                                                         DesktopWallpaperWindowFactory makeWindow,
                                                         WallpaperRendererFactory makeRenderer, Scheduler& scheduler,
                                                         DesktopWindowsProviding* desktopWindows)
    : bundledWallpaperAddress_(std::move(bundledWallpaperAddress)),
      screens_(screens),
      appearance_(appearance),
      makeWindow_(std::move(makeWindow)),
      makeRenderer_(std::move(makeRenderer)),
      scheduler_(scheduler),
      desktopWindows_(desktopWindows) {}

WallpaperDisplayCoordinator::~WallpaperDisplayCoordinator() {
  // Late answers from renderers find the coordinator gone.
  lifetime_.end();
  observationTokens_.clear();
  reloadTimer_.reset();
  // Take every view out of its window before the renderers go.
  for (auto& [identifier, display] : displays_) {
    display.window->orderOut();
    display.window->setContent(nullptr);
    display.window->close();
  }
  displays_.clear();
}

void WallpaperDisplayCoordinator::start() {
  // Tokens already present mean start ran before, so calling it again adds no duplicate observers.
  if (!observationTokens_.empty()) return;
  observationTokens_.push_back(screens_.observeScreenParametersChanged([this] { reconcileDisplays(); }));
  observationTokens_.push_back(screens_.observeWake([this] { reconcileDisplays(); }));
  observationTokens_.push_back(appearance_.observeChanges([this] { pushEnvironment(); }));
  // Coverage is tracked only when a desktop-windows provider was given.
  if (desktopWindows_) observationTokens_.push_back(desktopWindows_->observeChanges([this] { updateCoverage(); }));
}

void WallpaperDisplayCoordinator::apply(const WallpaperPreferences& preferences) {
  const auto previousInterval = preferences_.reloadIntervalInMinutes;
  preferences_ = preferences;
  reconcileDisplays();
  // The timer is rebuilt only when the interval changed or there is no timer, so reapplying the
  // same preferences does not restart a running period.
  if (preferences_.reloadIntervalInMinutes != previousInterval || !reloadTimer_) scheduleReloadTimer();
}

void WallpaperDisplayCoordinator::showPlaylistEntries(const PlaylistEntries& entries) {
  // Identical entries change nothing; with no displays yet, the entries are only stored for the
  // next reconciliation.
  if (entries == playlistEntries_) return;
  playlistEntries_ = entries;
  if (displays_.empty()) return;
  // A list moving on fades from one item into the next.
  crossFadeSwitches_ = true;
  reconcileDisplays();
  crossFadeSwitches_ = false;
}

void WallpaperDisplayCoordinator::updatePowerState(bool onBattery, bool lowPowerMode) {
  if (onBattery == onBattery_ && lowPowerMode == lowPowerMode_) return;
  onBattery_ = onBattery;
  lowPowerMode_ = lowPowerMode;
  pushEnvironment();
}

void WallpaperDisplayCoordinator::setPlaybackActive(bool active) {
  isPlaybackActive_ = active;
  for (auto& [identifier, display] : displays_) display.renderer->setPlaybackActive(active);
}

void WallpaperDisplayCoordinator::setInteractive(bool interactive) {
  isInteractive_ = interactive;
  for (auto& [identifier, display] : displays_) display.window->setInteractive(interactive);
  // Only entering interactive mode picks a key window: the one whose frame contains the pointer,
  // else the first in table order.
  if (!interactive || displays_.empty()) return;

  if (const auto pointer = screens_.pointerLocation()) {
    for (auto& [identifier, display] : displays_) {
      if (display.window->frame().contains(*pointer)) {
        display.window->makeKey();
        return;
      }
    }
  }
  displays_.front().second.window->makeKey();
}

bool WallpaperDisplayCoordinator::reload(const DisplayIdentifier& identifier) {
  auto* display = findDisplay(identifier);
  if (!display) return false;
  display->renderer->reload();
  return true;
}

void WallpaperDisplayCoordinator::reloadAll() {
  for (auto& [identifier, display] : displays_) display.renderer->reload();
}

void WallpaperDisplayCoordinator::captureStillFrames(std::function<void(StillFrames)> completion) {
  auto run = std::make_shared<CaptureRun>();
  run->completion = std::move(completion);
  for (const auto& [identifier, display] : displays_) run->remaining.push_back(identifier);
  // Reversed so that popping from the back gives table order: table A, B, C is stored as C, B, A,
  // and A is asked first.
  std::reverse(run->remaining.begin(), run->remaining.end());
  // Registered so that removeDisplay can find the run while its display is awaited.
  captureRuns_.push_back(run);
  captureNext(run);
}

void WallpaperDisplayCoordinator::captureNext(const std::shared_ptr<CaptureRun>& run) {
  // Displays removed since the run began are skipped; a run has at most one request outstanding,
  // and the loop returns once it is sent.
  while (!run->remaining.empty()) {
    auto identifier = std::move(run->remaining.back());
    run->remaining.pop_back();
    auto* display = findDisplay(identifier);
    if (!display) continue;

    run->awaiting = identifier;
    const auto turn = ++run->turn;
    // The callback holds the run by shared pointer and the coordinator only through a lifetime
    // watch, so an answer that comes after destruction is dropped without touching the
    // coordinator.
    display->renderer->captureStillFrame([watch = lifetime_.watch(), run, identifier, turn](std::optional<StillImage> image) {
      if (run->turn != turn || run->awaiting != identifier) return;  // given up on: the display went away
      run->awaiting.reset();
      // A missing or empty image leaves no entry, so the completion may get fewer images than
      // there were displays.
      if (image && !image->isEmpty()) run->frames[identifier] = std::move(*image);
      if (auto* self = watch.owner()) self->captureNext(run);  // else the renderers are gone with the coordinator
    });
    return;
  }

  // Reached when nothing remains to ask, including a call with no displays at all, which completes
  // at once before captureStillFrames returns.
  run->awaiting.reset();
  auto keep = run;  // `run` may be the last reference
  std::erase(captureRuns_, keep);
  // Taking the completion out with exchange makes it run at most once for this run.
  if (auto completion = std::exchange(run->completion, nullptr)) completion(std::move(run->frames));
}

void WallpaperDisplayCoordinator::stop() {
  removeAllDisplays();
  // Removing the displays leaves the timer running, so it is dropped too; a later apply recreates
  // it because there is then no timer.
  reloadTimer_.reset();
}

ProcessIdentifiers WallpaperDisplayCoordinator::webProcessIdentifiers() const {
  ProcessIdentifiers identifiers;
  for (const auto& [identifier, display] : displays_) {
    const auto processes = display.renderer->webProcessIdentifiers();
    identifiers.insert(processes.begin(), processes.end());
  }
  return identifiers;
}

std::vector<DisplayIdentifier> WallpaperDisplayCoordinator::displaysFailingToLoad() const {
  std::vector<DisplayIdentifier> failing;
  for (const auto& [identifier, display] : displays_) {
    if (display.renderer->failedToLoad()) failing.push_back(identifier);
  }
  return failing;
}

std::string WallpaperDisplayCoordinator::resolvedAddress(const DisplayIdentifier& identifier, const ScreenFrame& frame) const {
  std::string text = preferences_.wallpaperAddressFor(identifier);
  const auto ownAddress = preferences_.perDisplayWallpaperAddresses.find(identifier.rawValue());
  // An own address of only whitespace counts as none, which lets the shared playlist item apply.
  const bool hasOwnAddress = ownAddress != preferences_.perDisplayWallpaperAddresses.end() &&
                             !trimmingWhitespaceAndNewlines(ownAddress->second).empty();
  // The display's own playlist item wins, even when it is empty; otherwise the shared item is used
  // only when the display has no non-blank own address; otherwise the preferences' address stays.
  if (const auto ownItem = playlistEntries_.perDisplay.find(identifier.rawValue()); ownItem != playlistEntries_.perDisplay.end()) {
    text = ownItem->second;
  } else if (!hasOwnAddress && playlistEntries_.shared) {
    text = *playlistEntries_.shared;
  }
  // Size placeholders are filled with the frame's width and height in whole points before the text
  // is normalised.
  const auto filled = fillingScreenPlaceholders(text, WallpaperEnvironment::wholePoints(frame.width),
                                                WallpaperEnvironment::wholePoints(frame.height));
  // A usable address clears the earlier refusal, so a later refusal of the same text is logged
  // again.
  if (auto normalized = normalizedWallpaperAddress(filled)) {
    rejectedAddresses_.erase(identifier);
    return wallpaperAddressToLoad(*normalized, mediaViewerAddress_, preferences_.mediaFitFor(identifier));
  }
  // Blank means the built-in page; anything else was refused, which the
  // person should be able to find out: said once per address and display.
  if (!trimmingWhitespaceAndNewlines(filled).empty()) {
    // Remembers the refused text for each display: the same text refused on every screen change is
    // logged once, while different text is logged again.
    auto& said = rejectedAddresses_[identifier];
    if (said != filled) {
      said = filled;
      // Only the first 200 characters go into the log.
      log_.error("wallpaper address for display " + identifier.rawValue() +
                 " cannot be shown, only web and file addresses can: " + filled.substr(0, 200));
    }
  } else {
    rejectedAddresses_.erase(identifier);
  }
  // Refused or blank addresses fall back to the built-in page, or to about:blank when there is
  // none.
  if (bundledWallpaperAddress_) return *bundledWallpaperAddress_;
  return "about:blank";
}

std::vector<DisplayIdentifier> WallpaperDisplayCoordinator::displayIdentifiers() const {
  std::vector<DisplayIdentifier> identifiers;
  for (const auto& [identifier, display] : displays_) identifiers.push_back(identifier);
  return identifiers;
}

const WallpaperDisplay* WallpaperDisplayCoordinator::display(const DisplayIdentifier& identifier) const {
  for (const auto& [key, display] : displays_) {
    if (key == identifier) return &display;
  }
  return nullptr;
}

WallpaperDisplay* WallpaperDisplayCoordinator::findDisplay(const DisplayIdentifier& identifier) {
  return const_cast<WallpaperDisplay*>(std::as_const(*this).display(identifier));
}

void WallpaperDisplayCoordinator::reconcileDisplays() {
  // A disabled wallpaper removes every display and the reload timer instead of reconciling.
  if (!preferences_.wallpaperEnabled) {
    stop();
    return;
  }

  std::unordered_set<DisplayIdentifier> seen;
  std::unordered_set<std::string> unidentified;
  for (const auto& screen : screens_.screens()) {
    if (!screen.identifier) {
      noteUnidentifiedScreen(screen, unidentified);
      continue;
    }
    const auto& identifier = *screen.identifier;
    if (!seen.insert(identifier).second) continue;  // listed twice: the first one wins
    // Resolved for each identified screen on every pass, which also keeps the record of refused
    // addresses current.
    auto address = resolvedAddress(identifier, screen.frame);

    if (auto* display = findDisplay(identifier)) {
      // A moved or resized screen gets its new frame and a fresh environment before any address
      // switch.
      if (display->window->frame() != screen.frame) {
        display->window->setFrame(screen.frame);
        display->renderer->updateEnvironment(environmentFor(screen, identifier));
      }
      // The renderer loads again only when the resolved address differs from the one it was last
      // told to load.
      if (address == display->address) continue;
      log_.info("display " + identifier.rawValue() + " switches wallpaper");
      if (crossFadeSwitches_) {
        display->renderer->loadWithCrossFade(address);
      } else {
        display->renderer->load(address);
      }
      display->address = std::move(address);
      displayObservers_.notify();
    } else {
      makeDisplay(screen, identifier, std::move(address));
    }
  }

  // Collected first because removeDisplay erases from displays_, which would break this loop.
  std::vector<DisplayIdentifier> vanished;
  for (const auto& [identifier, display] : displays_) {
    if (!seen.contains(identifier)) vanished.push_back(identifier);
  }
  for (const auto& identifier : vanished) removeDisplay(identifier);
  // A screen that is gone, or has an identifier now, is reported again if it loses it once more.
  std::erase_if(unidentifiedScreensReported_, [&](const std::string& name) { return !unidentified.contains(name); });
  // Runs last, so new and moved frames are checked against the other windows.
  updateCoverage();
}

void WallpaperDisplayCoordinator::noteUnidentifiedScreen(const ScreenDescription& screen,
                                                         std::unordered_set<std::string>& unidentified) {
  const auto whole = [](double value) { return std::to_string(WallpaperEnvironment::wholePoints(value)); };
  // A screen without a name is keyed by its origin: a nameless screen at x 1920, y 0 becomes "at
  // 1920,0".
  const std::string name = screen.name.empty() ? "at " + whole(screen.frame.x) + "," + whole(screen.frame.y) : screen.name;
  unidentified.insert(name);
  // Said once while the screen stays without one: reconciliation runs on every screen change.
  if (!unidentifiedScreensReported_.insert(name).second) return;
  log_.error("display " + name + " (" + whole(screen.frame.width) + "x" + whole(screen.frame.height) +
             ") cannot be told apart from other displays; it gets no wallpaper");
}

void WallpaperDisplayCoordinator::updateCoverage() {
  if (!desktopWindows_ || displays_.empty()) return;
  const auto windows = desktopWindows_->windows();
  for (auto& [identifier, display] : displays_) {
    const bool covered = isDisplayCovered(display.window->frame(), windows);
    // Only changes are forwarded, so a display whose coverage did not change neither logs nor
    // notifies.
    if (covered == display.covered) continue;
    display.covered = covered;
    log_.info(covered ? "display " + identifier.rawValue() + " is covered by other windows; its page stops drawing"
                      : "display " + identifier.rawValue() + " is uncovered; its page draws again");
    display.renderer->setCovered(covered);
    displayObservers_.notify();
  }
}

void WallpaperDisplayCoordinator::pushEnvironment() {
  // Walks the current screens rather than the table, so each environment uses the screen's latest
  // frame and scale.
  for (const auto& screen : screens_.screens()) {
    if (!screen.identifier) continue;
    if (auto* display = findDisplay(*screen.identifier)) {
      display->renderer->updateEnvironment(environmentFor(screen, *screen.identifier));
    }
  }
}

void WallpaperDisplayCoordinator::scheduleReloadTimer() {
  reloadTimer_.reset();
  auto minutes = preferences_.reloadIntervalInMinutes;
  // Intervals below one minute, zero and negative ones included, mean no periodic reload.
  if (minutes < 1) return;
  // Capped intervals are logged each time the timer is rebuilt.
  if (minutes > maximumReloadIntervalInMinutes) {
    log_.error("reload interval of " + std::to_string(minutes) + " minutes is too long; using " +
               std::to_string(maximumReloadIntervalInMinutes) + " minutes");
    minutes = maximumReloadIntervalInMinutes;
  }
  const auto interval = std::chrono::duration_cast<Duration>(std::chrono::minutes(minutes));
  // Captures this; the handle is a member declared near the end, so the timer ends before the rest
  // of the coordinator.
  reloadTimer_ = scheduler_.scheduleRepeating(interval, reloadTolerance, [this] {
    log_.info("periodic wallpaper reload");
    reloadAll();
  });
}

void WallpaperDisplayCoordinator::makeDisplay(const ScreenDescription& screen, const DisplayIdentifier& identifier,
                                              std::string address) {
  auto window = makeWindow_(screen);
  auto renderer = makeRenderer_(environmentFor(screen, identifier), bundledWallpaperAddress_);
  // When either factory fails, no entry is added and any window made is closed; the next
  // reconciliation tries again, because the display is still missing.
  if (!window || !renderer) {
    log_.error("could not make a wallpaper window for display " + identifier.rawValue());
    if (window) window->close();
    return;
  }
  // Content, interactivity and the failure observer are set before loading, so an early load
  // failure is already observed.
  window->setContent(renderer->view());
  window->setInteractive(isInteractive_);
  auto loadFailureObservation = renderer->observeLoadFailure([this] { loadStateObservers_.notify(); });
  renderer->load(address);
  renderer->setPlaybackActive(isPlaybackActive_);
  // The window is shown only once the renderer has its address and playback state.
  window->orderFrontRegardless();
  // Covered starts false; the updateCoverage call that ends reconcileDisplays corrects it.
  displays_.emplace_back(identifier, WallpaperDisplay{std::move(window), std::move(renderer), std::move(address), false,
                                                      std::move(loadFailureObservation)});
  log_.info("wallpaper window added for display " + identifier.rawValue());
  displayObservers_.notify();
}

void WallpaperDisplayCoordinator::removeDisplay(const DisplayIdentifier& identifier) {
  auto it = std::find_if(displays_.begin(), displays_.end(), [&](const auto& entry) { return entry.first == identifier; });
  if (it == displays_.end()) return;
  // Moved out and erased first, so the observers notified below already see the table without it.
  auto display = std::move(it->second);
  displays_.erase(it);
  display.loadFailureObservation.reset();
  // Its failure, if any, went with it.
  if (display.renderer->failedToLoad()) loadStateObservers_.notify();

  // The view is taken out and the window closed before the renderer is destroyed with `display` at
  // the end of this scope.
  display.window->orderOut();
  display.window->setContent(nullptr);
  display.window->close();
  log_.info("wallpaper window removed for display " + identifier.rawValue());
  displayObservers_.notify();

  // A still-frame capture waiting on this display goes on with the next one,
  // on a later pass so that it never runs inside a reconciliation.
  for (const auto& run : captureRuns_) {
    if (run->awaiting != identifier) continue;
    run->awaiting.reset();
    // Bumping the turn makes the removed renderer's late answer drop in its callback.
    ++run->turn;
    std::weak_ptr<CaptureRun> weakRun = run;
    // The task holds the run weakly, so a run that has ended meanwhile is not resumed.
    run->resume = scheduler_.runLater([this, weakRun] {
      if (auto locked = weakRun.lock()) captureNext(locked);
    });
  }
}

void WallpaperDisplayCoordinator::removeAllDisplays() {
  // Iterates a copy of the identifiers, because removeDisplay erases from displays_.
  for (const auto& identifier : displayIdentifiers()) removeDisplay(identifier);
}

WallpaperEnvironment WallpaperDisplayCoordinator::environmentFor(const ScreenDescription& screen,
                                                                 const DisplayIdentifier& identifier) const {
  // Dark mode, accent colour and power flags are read at this moment, so later changes reach
  // renderers only through pushEnvironment or a frame change.
  return WallpaperEnvironment::make(screen.frame.width, screen.frame.height, screen.scaleFactor, identifier,
                                   appearance_.darkMode(), appearance_.accentColor(), onBattery_, lowPowerMode_,
                                   std::string(build::shortVersion));
}

}  // namespace orvelle
