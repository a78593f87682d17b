#pragma once

#include <sys/types.h>

namespace orvelle {

// A tiny process of its own that outlives this program by a moment: it holds
// a process descriptor of every process this program stopped, and when this
// program ends without continuing them (killed, crashed), it continues and
// ends them. A stopped process cannot notice anything itself, and nothing
// runs in this program after SIGKILL.
//
// Started on first use, by forking twice, so it is nobody's child to reap;
// it leaves this program's process group, so a kill of the group does not take
// it first, and it ends as soon as this program has.
class StoppedProcessGuardian {
 public:
  StoppedProcessGuardian() = default;
  // Tells the guardian to end; whatever it still holds was continued by then.
  ~StoppedProcessGuardian();
  StoppedProcessGuardian(const StoppedProcessGuardian&) = delete;
  StoppedProcessGuardian& operator=(const StoppedProcessGuardian&) = delete;

  // Hands the guardian a copy of `descriptor` (a pidfd of `process`) before
  // the process is stopped. False when no guardian runs: then nothing may be
  // stopped.
  [[nodiscard]] bool guard(int descriptor, pid_t process);
  // The process runs again (or is gone): the guardian lets go of it.
  void release(pid_t process);

  // The guardian's process, or 0 before it was started; for tests.
  [[nodiscard]] pid_t guardianProcess() const { return guardian_; }

 private:
  bool start();
  bool send(int stopped, pid_t process, int descriptor);

  // This program's end of the connection; -1 while no guardian runs.
  int connection_ = -1;
  pid_t guardian_ = 0;
};

}  // namespace orvelle
