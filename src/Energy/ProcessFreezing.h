#pragma once

#include <memory>

#include "Energy/ProcessResourceSnapshot.h"

namespace orvelle {

// A process held stopped. Destroying the handle lets it run again, whatever
// path the owner leaves by.
class FrozenProcess {
 public:
  virtual ~FrozenProcess() = default;
};

// Stops a web content process outright, whatever its page does.
class ProcessFreezing {
 public:
  virtual ~ProcessFreezing() = default;
  // None when the process is gone, is no longer a web content process, or
  // cannot be stopped.
  virtual std::unique_ptr<FrozenProcess> freeze(ProcessIdentifier process) = 0;
};

}  // namespace orvelle
