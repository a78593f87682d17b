#include "Platform/GLibScheduler.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

namespace orvelle {

namespace {

// Shared between the handle and the GSource, so either may go first.
struct TaskState {
  std::function<void()> action;
  bool repeating = false;
  bool cancelled = false;
  bool finished = false;
  guint sourceId = 0;
  int timerFd = -1;

  ~TaskState() {
    if (timerFd >= 0) close(timerFd);
  }
};

using TaskStatePtr = std::shared_ptr<TaskState>;

gboolean fire(gpointer data) {
  // Keep the state alive while the action runs; the action may drop the handle.
  TaskStatePtr state = *static_cast<TaskStatePtr*>(data);
  if (state->cancelled) return G_SOURCE_REMOVE;
  if (!state->repeating) {
    state->finished = true;
    state->sourceId = 0;
  }
  auto action = state->action;  // the action may cancel (and clear) itself
  action();
  return state->repeating && !state->cancelled ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean fireTimerFd(gint fd, GIOCondition, gpointer data) {
  uint64_t expirations = 0;
  (void)!read(fd, &expirations, sizeof expirations);
  return fire(data);
}

void destroyState(gpointer data) { delete static_cast<TaskStatePtr*>(data); }

// GLib takes intervals as guint milliseconds (about 49 days) or guint seconds.
// Longer ones go through the seconds variant, clamped, instead of wrapping.
guint addTimeout(long long ms, bool coalesce, gpointer data) {
  constexpr long long maxMilliseconds = G_MAXUINT;
  if (ms > maxMilliseconds || (coalesce && ms % 1000 == 0)) {
    const long long seconds = std::min<long long>((ms + 999) / 1000, G_MAXUINT);
    return g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, static_cast<guint>(seconds), fire, data, destroyState);
  }
  return g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), fire, data, destroyState);
}

class GLibTask final : public ScheduledTask {
 public:
  explicit GLibTask(TaskStatePtr state) : state_(std::move(state)) {}
  ~GLibTask() override { cancel(); }
  void cancel() override {
    if (state_->cancelled) return;
    state_->cancelled = true;
    if (state_->sourceId) {
      g_source_remove(state_->sourceId);
      state_->sourceId = 0;
    }
    state_->action = nullptr;
  }
  [[nodiscard]] bool isCancelled() const override { return state_->cancelled; }

 private:
  TaskStatePtr state_;
};

ScheduledTaskHandle makeTask(const TaskStatePtr& state) { return std::make_unique<GLibTask>(state); }

}  // namespace

ScheduledTaskHandle GLibScheduler::scheduleRepeating(Duration interval, Duration tolerance, std::function<void()> action) {
  auto state = std::make_shared<TaskState>();
  state->action = std::move(action);
  state->repeating = true;
  auto* data = new TaskStatePtr(state);
  const auto ms = interval.count() < 1 ? 1 : interval.count();
  // Whole seconds with a tolerance of a second or more: let GLib coalesce the
  // wake-up with others (g_timeout_add_seconds).
  state->sourceId = addTimeout(ms, tolerance >= std::chrono::seconds(1), data);
  return makeTask(state);
}

ScheduledTaskHandle GLibScheduler::scheduleAfter(Duration delay, SchedulerClock clock, std::function<void()> action) {
  auto state = std::make_shared<TaskState>();
  state->action = std::move(action);
  auto* data = new TaskStatePtr(state);
  const auto ms = delay.count() < 0 ? 0 : delay.count();
  if (clock == SchedulerClock::continuous) {
    // CLOCK_BOOTTIME keeps counting while the machine is suspended.
    int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd >= 0) {
      itimerspec spec{};
      spec.it_value.tv_sec = ms / 1000;
      spec.it_value.tv_nsec = (ms % 1000) * 1000000 + (ms == 0 ? 1 : 0);
      if (timerfd_settime(fd, 0, &spec, nullptr) == 0) {
        state->timerFd = fd;
        state->sourceId = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, G_IO_IN, fireTimerFd, data, destroyState);
        return makeTask(state);
      }
      close(fd);
    }
    g_warning("continuous-clock timer unavailable (%s); using the monotonic clock", std::strerror(errno));
  }
  state->sourceId = addTimeout(ms, false, data);
  return makeTask(state);
}

ScheduledTaskHandle GLibScheduler::runLater(std::function<void()> action) {
  auto state = std::make_shared<TaskState>();
  state->action = std::move(action);
  auto* data = new TaskStatePtr(state);
  state->sourceId = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, fire, data, destroyState);
  return makeTask(state);
}

}  // namespace orvelle
