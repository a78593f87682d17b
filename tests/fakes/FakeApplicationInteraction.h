#pragma once

#include <functional>
#include <utility>

#include "Foundation/ObserverList.h"
#include "Playback/ApplicationInteraction.h"
#include "fakes/CallJournal.h"

namespace orvelle::testing {

// Behaves as the platform adapter must: while an Escape monitor is installed,
// Escape is swallowed and reported and other keys pass; deactivation is
// reported to every observer. Either registration can be refused.
class FakeApplicationInteraction final : public ApplicationInteraction {
 public:
  explicit FakeApplicationInteraction(CallJournal* journal = nullptr)
      : journal_(journal ? journal : &ownJournal_) {}

  void activateApplication() override { journal_->record("app.activate"); }

  [[nodiscard]] Subscription monitorEscapeKey(std::function<void()> onEscape) override {
    journal_->record("app.monitorEscapeKey");
    if (refuseKeyMonitor) return {};
    return escapeMonitors_.add(std::move(onEscape));
  }

  [[nodiscard]] Subscription observeApplicationDeactivation(std::function<void()> onDeactivation) override {
    journal_->record("app.observeApplicationDeactivation");
    if (refuseDeactivationObserver) return {};
    return deactivationObservers_.add(std::move(onDeactivation));
  }

  // Returns true when the Escape press reaches the page (no monitor swallowed it).
  // Other keys are never reported to a monitor, so they need no simulation here.
  bool pressEscape() {
    if (escapeMonitors_.empty()) return true;
    escapeMonitors_.notify();
    return false;
  }

  void deactivate() { deactivationObservers_.notify(); }

  [[nodiscard]] std::size_t escapeMonitorCount() const { return escapeMonitors_.size(); }
  [[nodiscard]] std::size_t deactivationObserverCount() const { return deactivationObservers_.size(); }

  bool refuseKeyMonitor = false;
  bool refuseDeactivationObserver = false;

 private:
  CallJournal ownJournal_;
  CallJournal* journal_;
  ObserverList<> escapeMonitors_;
  ObserverList<> deactivationObservers_;
};

}  // namespace orvelle::testing
