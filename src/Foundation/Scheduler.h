#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace orvelle {

using Duration = std::chrono::milliseconds;

// Which clock a one-shot delay sleeps on. The continuous clock keeps running
// while the computer sleeps (CLOCK_BOOTTIME); the monotonic one does not.
enum class SchedulerClock { monotonic, continuous };

// A pending timer or task. Destroying the handle cancels it, so an owner that
// goes away never gets called back.
class ScheduledTask {
 public:
  virtual ~ScheduledTask() = default;
  virtual void cancel() = 0;
  [[nodiscard]] virtual bool isCancelled() const = 0;
};

using ScheduledTaskHandle = std::unique_ptr<ScheduledTask>;

// The main loop's timers and deferred work, as the core sees them. Every
// callback runs on the main thread.
class Scheduler {
 public:
  virtual ~Scheduler() = default;

  // Fires every `interval` until cancelled; `tolerance` lets the system coalesce wake-ups.
  virtual ScheduledTaskHandle scheduleRepeating(Duration interval, Duration tolerance, std::function<void()> action) = 0;

  // Fires once after `delay` on the given clock.
  virtual ScheduledTaskHandle scheduleAfter(Duration delay, SchedulerClock clock, std::function<void()> action) = 0;

  // Runs once on a later pass of the main loop.
  virtual ScheduledTaskHandle runLater(std::function<void()> action) = 0;
};

}  // namespace orvelle
