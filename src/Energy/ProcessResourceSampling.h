#pragma once

#include "Energy/ProcessResourceSnapshot.h"

namespace orvelle {

// Takes readings of processes. Called on the main thread; never fails as a
// whole: a process that cannot be read is simply missing from the maps.
class ProcessResourceSampling {
 public:
  virtual ~ProcessResourceSampling() = default;
  virtual ProcessResourceSnapshot snapshot(const ProcessIdentifiers& processIdentifiers) = 0;
};

}  // namespace orvelle
