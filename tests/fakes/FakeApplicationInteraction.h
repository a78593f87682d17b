#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "Playback/ApplicationInteraction.h"
#include "fakes/CallJournal.h"

namespace orvelle::testing {

// Behaves as the platform adapter must: while an Escape monitor is installed,
// Escape is swallowed and reported and other keys pass; deactivation is
// reported to every observer. Either registration can be refused.
class FakeApplicationInteraction final : public ApplicationInteraction {
 public:
  explicit FakeApplicationInteraction(CallJournal* journal = nullptr)
      : journal_(journal ? journal : &ownJournal_), state_(std::make_shared<State>()) {}

  void activateApplication() override { journal_->record("app.activate"); }

  [[nodiscard]] Subscription monitorEscapeKey(std::function<void()> onEscape) override {
    journal_->record("app.monitorEscapeKey");
    if (refuseKeyMonitor) return {};
    return add(state_->escapeMonitors, std::move(onEscape), true);
  }

  [[nodiscard]] Subscription observeApplicationDeactivation(std::function<void()> onDeactivation) override {
    journal_->record("app.observeApplicationDeactivation");
    if (refuseDeactivationObserver) return {};
    return add(state_->deactivationObservers, std::move(onDeactivation), false);
  }

  // Returns true when the Escape press reaches the page (no monitor swallowed it).
  // Other keys are never reported to a monitor, so they need no simulation here.
  bool pressEscape() {
    if (state_->escapeMonitors.empty()) return true;
    notifyAll(state_->escapeMonitors);
    return false;
  }

  void deactivate() { notifyAll(state_->deactivationObservers); }

  [[nodiscard]] std::size_t escapeMonitorCount() const { return state_->escapeMonitors.size(); }
  [[nodiscard]] std::size_t deactivationObserverCount() const { return state_->deactivationObservers.size(); }

  bool refuseKeyMonitor = false;
  bool refuseDeactivationObserver = false;

 private:
  using Table = std::map<std::uint64_t, std::function<void()>>;
  struct State {
    std::uint64_t nextId = 1;
    Table escapeMonitors;
    Table deactivationObservers;
  };

  Subscription add(Table& table, std::function<void()> callback, bool escape) {
    const auto id = state_->nextId++;
    table.emplace(id, std::move(callback));
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id, escape] {
      if (auto state = weak.lock()) (escape ? state->escapeMonitors : state->deactivationObservers).erase(id);
    });
  }

  // Callbacks may end their own (or other) registrations while they run.
  static void notifyAll(Table& table) {
    const Table snapshot = table;
    for (const auto& [id, callback] : snapshot) {
      if (table.count(id)) {
        auto keepAlive = callback;
        keepAlive();
      }
    }
  }

  CallJournal ownJournal_;
  CallJournal* journal_;
  std::shared_ptr<State> state_;
};

}  // namespace orvelle::testing
