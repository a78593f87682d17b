/*
 * Stands in for desktop wallpaper windows in tests: each fake window writes its calls into a
 * shared FakeWindowState and draws nothing. The factory makes one state per requested screen and
 * seeds its name and frame from the ScreenDescription. It keeps one shared pointer to that state
 * and gives the window another. The window's destructor marks the state not alive, so tests can
 * still read what happened after the owner drops the window. The calls list records the order of
 * calls for sequence checks.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Displays/DesktopWallpaperWindowing.h"

namespace orvelle::testing {

// What happened to one fake window; outlives the window so tests can look
// after the coordinator dropped it.
struct FakeWindowState {
  std::string screenName;
  ScreenFrame frame;
  // Borrowed pointer: the fake only stores the view and never owns or deletes it.
  PlatformView* content = nullptr;
  bool interactive = false;
  bool shown = false;
  bool closed = false;
  // Cleared only by the window's destructor; close() sets closed but leaves this true.
  bool alive = true;
  int setFrameCount = 0;
  int makeKeyCount = 0;
  // Every call, in order, for sequence checks.
  std::vector<std::string> calls;
};

class FakeDesktopWallpaperWindow final : public DesktopWallpaperWindowing {
 public:
  explicit FakeDesktopWallpaperWindow(std::shared_ptr<FakeWindowState> state) : state_(std::move(state)) {}
  ~FakeDesktopWallpaperWindow() override { state_->alive = false; }

  void setContent(PlatformView* view) override {
    state_->content = view;
    state_->calls.push_back(view ? "setContent" : "setContent(null)");
  }
  void setInteractive(bool interactive) override {
    state_->interactive = interactive;
    state_->calls.push_back(interactive ? "setInteractive(true)" : "setInteractive(false)");
  }
  [[nodiscard]] bool isInteractive() const override { return state_->interactive; }
  void setFrame(const ScreenFrame& frame) override {
    state_->frame = frame;
    ++state_->setFrameCount;
    state_->calls.push_back("setFrame");
  }
  [[nodiscard]] ScreenFrame frame() const override { return state_->frame; }
  void orderFrontRegardless() override {
    state_->shown = true;
    state_->calls.push_back("orderFrontRegardless");
  }
  void makeKey() override {
    ++state_->makeKeyCount;
    state_->calls.push_back("makeKey");
  }
  void orderOut() override {
    state_->shown = false;
    state_->calls.push_back("orderOut");
  }
  void close() override {
    state_->closed = true;
    state_->calls.push_back("close");
  }

 private:
  std::shared_ptr<FakeWindowState> state_;
};

// A window factory that keeps every window's state, in the order made.
struct FakeDesktopWallpaperWindowFactory {
  std::vector<std::shared_ptr<FakeWindowState>> windows;

  DesktopWallpaperWindowFactory factory() {
    // The lambda captures this, so the factory struct must outlive every use of the returned
    // function.
    return [this](const ScreenDescription& screen) -> std::unique_ptr<DesktopWallpaperWindowing> {
      auto state = std::make_shared<FakeWindowState>();
      state->screenName = screen.name;
      state->frame = screen.frame;
      windows.push_back(state);
      return std::make_unique<FakeDesktopWallpaperWindow>(state);
    };
  }
};

}  // namespace orvelle::testing
