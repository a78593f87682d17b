/*
 * Implements the Scheduler interface with a virtual clock. Timers, delays and later-pass tasks
 * become shared Entry records in one list, and each returned handle holds the same Entry, so
 * cancelling or destroying the handle marks the entry cancelled. advance() moves the clock and
 * fires due timers earliest first, draining later-pass tasks before and after each firing.
 * runLaterTasks() drains those tasks alone. Cancelled entries are removed lazily, at the next
 * add() or runLaterTasks().
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "Foundation/Scheduler.h"

namespace orvelle::testing {

// A scheduler driven by the test: time moves only through advance(), and
// later-pass tasks run only through runLaterTasks(). Nothing sleeps.
class ManualScheduler final : public Scheduler {
 public:
  struct Entry {
    std::uint64_t id = 0;
    Duration due{0};
    Duration interval{0};
    // Kept for inspection only: advance() ignores tolerance and clock when choosing what fires.
    Duration tolerance{0};
    SchedulerClock clock = SchedulerClock::monotonic;
    bool repeating = false;
    bool later = false;
    bool cancelled = false;
    std::function<void()> action;
  };

  ScheduledTaskHandle scheduleRepeating(Duration interval, Duration tolerance, std::function<void()> action) override {
    auto entry = add(std::move(action));
    entry->repeating = true;
    entry->interval = interval;
    entry->tolerance = tolerance;
    // The first firing is one interval away: at now 0 with interval 5, the entry fires at 5, then
    // 10 and 15.
    entry->due = now_ + interval;
    return std::make_unique<Task>(entry);
  }

  ScheduledTaskHandle scheduleAfter(Duration delay, SchedulerClock clock, std::function<void()> action) override {
    auto entry = add(std::move(action));
    entry->clock = clock;
    entry->interval = delay;
    entry->due = now_ + delay;
    return std::make_unique<Task>(entry);
  }

  ScheduledTaskHandle runLater(std::function<void()> action) override {
    auto entry = add(std::move(action));
    entry->later = true;
    return std::make_unique<Task>(entry);
  }

  // Runs every later-pass task queued so far, and the ones they queue, until none is left.
  int runLaterTasks() {
    int ran = 0;
    for (;;) {
      // Searches from the start on each pass, so tasks queued by a running task are found too; the
      // loop ends only when a pass finds none.
      auto it = std::find_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->later && !e->cancelled; });
      if (it == entries_.end()) break;
      auto entry = *it;
      entries_.erase(it);
      entry->cancelled = true;  // one-shot: done
      auto action = entry->action;
      if (action) action();
      ++ran;
    }
    prune();
    return ran;
  }

  // Moves time forward, firing timers in order of their due time; later-pass
  // tasks queued by them run right after each firing.
  void advance(Duration by) {
    const Duration target = now_ + by;
    for (;;) {
      runLaterTasks();
      std::shared_ptr<Entry> next;
      for (auto& entry : entries_) {
        if (entry->cancelled || entry->later || entry->due > target) continue;
        // On equal due times the entry earlier in the list wins, and list order is the order of
        // scheduling.
        if (!next || entry->due < next->due) next = entry;
      }
      if (!next) break;
      now_ = std::max(now_, next->due);
      if (next->repeating) {
        // A repeating timer is rescheduled from its previous due time, not from now, so a 10 ms
        // timer advanced by 35 ms fires at 10, 20 and 30.
        next->due = next->due + next->interval;
      } else {
        next->cancelled = true;
      }
      auto action = next->action;
      if (action) action();
    }
    // The clock ends exactly at the target even when no timer fell due.
    now_ = target;
    runLaterTasks();
  }

  [[nodiscard]] Duration now() const { return now_; }

  // Live (not cancelled) timers and delays, for assertions.
  [[nodiscard]] std::vector<std::shared_ptr<Entry>> pendingTimers() const {
    std::vector<std::shared_ptr<Entry>> result;
    for (auto& entry : entries_) {
      if (!entry->cancelled && !entry->later) result.push_back(entry);
    }
    return result;
  }
  [[nodiscard]] std::size_t pendingLaterTasks() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->later && !e->cancelled; }));
  }

 private:
  class Task final : public ScheduledTask {
   public:
    explicit Task(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    // Destroying a handle cancels its task, so the caller must keep the handle for the task to
    // fire; the entry leaves the list only at the next prune.
    ~Task() override { cancel(); }
    void cancel() override { entry_->cancelled = true; }
    [[nodiscard]] bool isCancelled() const override { return entry_->cancelled; }

   private:
    std::shared_ptr<Entry> entry_;
  };

  std::shared_ptr<Entry> add(std::function<void()> action) {
    prune();
    auto entry = std::make_shared<Entry>();
    entry->id = nextId_++;
    entry->action = std::move(action);
    entries_.push_back(entry);
    return entry;
  }
  void prune() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->cancelled; }), entries_.end());
  }

  Duration now_{0};
  std::uint64_t nextId_ = 1;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace orvelle::testing
