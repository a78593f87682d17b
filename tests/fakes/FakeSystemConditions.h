/*
 * Stands in for the playback condition provider with six boolean fields. Each reader appends its
 * name to reads before returning the field, so tests can check which conditions were consulted and
 * in what order. setOnConditionsChanged() and start() are recorded in a CallJournal, shared or
 * owned. notifyConditionsChanged() invokes the stored callback whether or not any value changed.
 */
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Playback/SystemPlaybackConditionProviding.h"
#include "fakes/CallJournal.h"

namespace orvelle::testing {

// Six settable conditions. Reads are recorded by name, in order, so a test can
// check which were read and when.
class FakeSystemConditions final : public SystemPlaybackConditionProviding {
 public:
  explicit FakeSystemConditions(CallJournal* journal = nullptr) : journal_(journal ? journal : &ownJournal_) {}

  [[nodiscard]] bool screensAsleep() const override { return read("screensAsleep", screensAsleepValue); }
  [[nodiscard]] bool screenLocked() const override { return read("screenLocked", screenLockedValue); }
  [[nodiscard]] bool sessionActive() const override { return read("sessionActive", sessionActiveValue); }
  [[nodiscard]] bool onBattery() const override { return read("onBattery", onBatteryValue); }
  [[nodiscard]] bool lowPowerModeEnabled() const override { return read("lowPowerModeEnabled", lowPowerModeEnabledValue); }
  [[nodiscard]] bool thermalStateIsSerious() const override { return read("thermalStateIsSerious", thermalStateIsSeriousValue); }

  void setOnConditionsChanged(std::function<void()> callback) override {
    journal_->record("conditions.setOnConditionsChanged");
    onConditionsChanged = std::move(callback);
  }
  void start() override {
    journal_->record("conditions.start");
    ++startCount;
  }

  // What the monitor does after a notification: call the callback, changed or not.
  void notifyConditionsChanged() {
    // Copies the callback first, so it can replace or clear onConditionsChanged while running
    // without destroying itself.
    if (auto callback = onConditionsChanged) callback();
  }

  bool screensAsleepValue = false;
  bool screenLockedValue = false;
  // The only condition that starts true: by default the session is active and every other
  // condition is false.
  bool sessionActiveValue = true;
  bool onBatteryValue = false;
  bool lowPowerModeEnabledValue = false;
  bool thermalStateIsSeriousValue = false;

  std::function<void()> onConditionsChanged;
  int startCount = 0;
  // Mutable so that const readers can log to it; it is kept apart from the journal.
  mutable std::vector<std::string> reads;

 private:
  CallJournal ownJournal_;
  CallJournal* journal_;

  bool read(const char* name, bool value) const {
    reads.emplace_back(name);
    return value;
  }
};

}  // namespace orvelle::testing
