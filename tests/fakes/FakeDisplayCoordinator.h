/*
 * Stands in for the display coordinator by writing each call as a named entry to a CallJournal.
 * That journal is either one the test shares with other fakes or the fake's own, so ordering
 * across fakes can be asserted. apply() also keeps each preferences value. captureStillFrames()
 * queues its completion until completeCapture() runs it, first in, first out. Display count and
 * process identifiers are plain fields the test sets.
 */
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Displays/WallpaperDisplayCoordinating.h"
#include "fakes/CallJournal.h"

namespace orvelle::testing {

// Records every call in order; captures stay pending until the test completes them.
class FakeDisplayCoordinator final : public WallpaperDisplayCoordinating {
 public:
  // A null journal falls back to ownJournal_; a shared journal lets this fake's entries interleave
  // with other fakes' entries in one sequence.
  explicit FakeDisplayCoordinator(CallJournal* journal = nullptr) : journal_(journal ? journal : &ownJournal_) {}

  [[nodiscard]] int displayCount() const override { return displayCountValue; }
  void start() override { journal_->record("display.start"); }
  void apply(const WallpaperPreferences& preferences) override {
    journal_->record("display.apply");
    appliedPreferences.push_back(preferences);
  }
  void updatePowerState(bool onBattery, bool lowPowerMode) override {
    // Onbattery true and lowPowerMode false are recorded as display.updatePowerState(true,false),
    // with no space after the comma.
    journal_->record(std::string("display.updatePowerState(") + (onBattery ? "true" : "false") + "," +
                     (lowPowerMode ? "true" : "false") + ")");
  }
  void setPlaybackActive(bool active) override {
    journal_->record(std::string("display.setPlaybackActive(") + (active ? "true" : "false") + ")");
  }
  void setInteractive(bool interactive) override {
    journal_->record(std::string("display.setInteractive(") + (interactive ? "true" : "false") + ")");
  }
  void reloadAll() override { journal_->record("display.reloadAll"); }
  void captureStillFrames(std::function<void(StillFrames)> completion) override {
    journal_->record("display.captureStillFrames");
    pendingCaptures.push_back(std::move(completion));
  }
  void stop() override { journal_->record("display.stop"); }
  [[nodiscard]] ProcessIdentifiers webProcessIdentifiers() const override { return processIdentifiers; }

  // Completes the oldest pending capture, as the main loop would later on.
  void completeCapture(StillFrames frames) {
    // Precondition: at least one capture is pending. The completion is moved out and popped before
    // it runs, so a completion that starts another capture queues behind it.
    auto completion = std::move(pendingCaptures.front());
    pendingCaptures.pop_front();
    completion(std::move(frames));
  }

  [[nodiscard]] const CallJournal& journal() const { return *journal_; }

  int displayCountValue = 0;
  ProcessIdentifiers processIdentifiers;
  std::vector<WallpaperPreferences> appliedPreferences;
  std::deque<std::function<void(StillFrames)>> pendingCaptures;

 private:
  CallJournal ownJournal_;
  CallJournal* journal_;
};

}  // namespace orvelle::testing
