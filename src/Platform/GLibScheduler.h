#pragma once

#include "Foundation/Scheduler.h"

namespace orvelle {

// Scheduler on the thread-default GLib main context.
class GLibScheduler final : public Scheduler {
 public:
  ScheduledTaskHandle scheduleRepeating(Duration interval, Duration tolerance, std::function<void()> action) override;
  ScheduledTaskHandle scheduleAfter(Duration delay, SchedulerClock clock, std::function<void()> action) override;
  ScheduledTaskHandle runLater(std::function<void()> action) override;
};

}  // namespace orvelle
