#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Displays/WallpaperRendererFactory.h"
#include "Foundation/Observable.h"
#include "Web/WallpaperContentRendering.h"

namespace orvelle::testing {

// What happened to one fake renderer; outlives the renderer.
struct FakeRendererState {
  WallpaperEnvironment initialEnvironment;
  std::optional<std::string> fallbackAddress;
  std::vector<std::string> loads;
  int reloadCount = 0;
  // The loads that asked for a cross-fade (also in `loads`).
  std::vector<std::string> crossFadeLoads;
  std::vector<bool> playbackCalls;
  std::vector<bool> coverCalls;
  std::vector<WallpaperEnvironment> environments;
  ProcessIdentifiers processes;
  // Capture answers are held until the test calls answerCapture().
  std::vector<std::function<void(std::optional<StillImage>)>> pendingCaptures;
  int captureRequests = 0;
  bool alive = true;
  // A distinct address per renderer stands in for its view.
  int viewTag = 0;
  // What the renderer says of its load; set() tells its observers.
  Observable<bool> failedToLoad{false};

  void answerCapture(std::optional<StillImage> image) {
    auto completion = pendingCaptures.front();
    pendingCaptures.erase(pendingCaptures.begin());
    completion(std::move(image));
  }
};

class FakeContentRenderer final : public WallpaperContentRendering {
 public:
  explicit FakeContentRenderer(std::shared_ptr<FakeRendererState> state) : state_(std::move(state)) {}
  ~FakeContentRenderer() override { state_->alive = false; }

  [[nodiscard]] PlatformView* view() const override { return reinterpret_cast<PlatformView*>(&state_->viewTag); }
  void load(const std::string& address) override { state_->loads.push_back(address); }
  void loadWithCrossFade(const std::string& address) override {
    state_->loads.push_back(address);
    state_->crossFadeLoads.push_back(address);
  }
  void reload() override { ++state_->reloadCount; }
  void setPlaybackActive(bool active) override { state_->playbackCalls.push_back(active); }
  void setCovered(bool covered) override { state_->coverCalls.push_back(covered); }
  void updateEnvironment(const WallpaperEnvironment& environment) override { state_->environments.push_back(environment); }
  void captureStillFrame(std::function<void(std::optional<StillImage>)> completion) override {
    ++state_->captureRequests;
    state_->pendingCaptures.push_back(std::move(completion));
  }
  [[nodiscard]] ProcessIdentifiers webProcessIdentifiers() const override { return state_->processes; }
  [[nodiscard]] bool failedToLoad() const override { return state_->failedToLoad.get(); }
  [[nodiscard]] Subscription observeLoadFailure(std::function<void()> action) override {
    return state_->failedToLoad.subscribe(std::move(action));
  }

 private:
  std::shared_ptr<FakeRendererState> state_;
};

// A renderer factory that keeps every renderer's state, in the order made.
struct FakeContentRendererFactory {
  std::vector<std::shared_ptr<FakeRendererState>> renderers;

  WallpaperRendererFactory factory() {
    return [this](const WallpaperEnvironment& environment, const std::optional<std::string>& fallbackAddress)
               -> std::unique_ptr<WallpaperContentRendering> {
      auto state = std::make_shared<FakeRendererState>();
      state->initialEnvironment = environment;
      state->fallbackAddress = fallbackAddress;
      renderers.push_back(state);
      return std::make_unique<FakeContentRenderer>(state);
    };
  }
};

}  // namespace orvelle::testing
