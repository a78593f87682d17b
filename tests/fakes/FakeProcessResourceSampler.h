#pragma once

#include <deque>
#include <vector>

#include "Energy/ProcessResourceSampling.h"

namespace orvelle::testing {

// Hands out the snapshots the test queued, one per call (an empty snapshot
// when none is left), and records which processes each call asked for.
class FakeProcessResourceSampler final : public ProcessResourceSampling {
 public:
  ProcessResourceSnapshot snapshot(const ProcessIdentifiers& processIdentifiers) override {
    requests.push_back(processIdentifiers);
    if (queued.empty()) return {};
    ProcessResourceSnapshot next = queued.front();
    queued.pop_front();
    return next;
  }

  std::deque<ProcessResourceSnapshot> queued;
  std::vector<ProcessIdentifiers> requests;
};

}  // namespace orvelle::testing
