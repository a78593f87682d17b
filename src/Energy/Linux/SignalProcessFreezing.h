#pragma once

#include <memory>
#include <string>

#include "Energy/Linux/ProcFileSystem.h"
#include "Energy/Linux/StoppedProcessGuardian.h"
#include "Energy/ProcessFreezing.h"

namespace orvelle {

// Stops a web content process with SIGSTOP and continues it with SIGCONT when
// the handle goes. Both signals go through a process descriptor (pidfd) taken
// before the stop, so a handle can only ever reach the process it stopped,
// never one that later got the same number.
//
// A stopped process does not run even to die of a closed connection, so every
// path out continues it: the handle's destructor, and for a kill or a crash
// of this program the guardian process, which continues and ends what is
// still stopped. Nothing is stopped that the guardian does not hold. Every
// handle must go before this object.
class SignalProcessFreezing final : public ProcessFreezing {
 public:
  // `procRoot`: where the process's name is checked before it is stopped.
  explicit SignalProcessFreezing(std::string procRoot = "/proc");

  std::unique_ptr<FrozenProcess> freeze(ProcessIdentifier process) override;

  [[nodiscard]] const StoppedProcessGuardian& guardian() const { return guardian_; }

 private:
  ProcFileSystem proc_;
  StoppedProcessGuardian guardian_;
};

}  // namespace orvelle
