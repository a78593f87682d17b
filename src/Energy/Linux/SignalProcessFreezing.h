#pragma once

#include <memory>
#include <string>

#include "Energy/Linux/ProcFileSystem.h"
#include "Energy/ProcessFreezing.h"

namespace orvelle {

// Stops a web content process with SIGSTOP and continues it with SIGCONT when
// the handle goes. Both signals go through a process descriptor (pidfd) taken
// before the stop, so a handle can only ever reach the process it stopped,
// never one that later got the same number.
//
// A stopped process does not run even to die of a closed connection, so every
// path out continues it: the handle's destructor, and for a crash of this
// program the engine's own arrangement that kills its processes with their
// parent (a kill ends a stopped process too).
class SignalProcessFreezing final : public ProcessFreezing {
 public:
  // `procRoot`: where the process's name is checked before it is stopped.
  explicit SignalProcessFreezing(std::string procRoot = "/proc");

  std::unique_ptr<FrozenProcess> freeze(ProcessIdentifier process) override;

 private:
  ProcFileSystem proc_;
};

}  // namespace orvelle
