#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Energy/ProcessFreezing.h"

namespace orvelle::testing {

// Stops nothing: records "freeze N" and "thaw N" in `journal` and keeps the
// set of processes held. `refused` processes cannot be stopped. `onThaw` runs
// as a process is let go, so a test can see what had happened by then.
class FakeProcessFreezing final : public ProcessFreezing {
 public:
  std::unique_ptr<FrozenProcess> freeze(ProcessIdentifier process) override {
    journal.push_back("freeze " + std::to_string(process));
    if (refused.count(process)) return nullptr;
    held.insert(process);
    return std::make_unique<Handle>(*this, process);
  }

  std::vector<std::string> journal;
  std::set<ProcessIdentifier> held;
  std::set<ProcessIdentifier> refused;
  std::function<void(ProcessIdentifier)> onThaw;

 private:
  class Handle final : public FrozenProcess {
   public:
    Handle(FakeProcessFreezing& owner, ProcessIdentifier process) : owner_(owner), process_(process) {}
    ~Handle() override {
      owner_.journal.push_back("thaw " + std::to_string(process_));
      owner_.held.erase(process_);
      if (owner_.onThaw) owner_.onThaw(process_);
    }

   private:
    FakeProcessFreezing& owner_;
    ProcessIdentifier process_;
  };
};

}  // namespace orvelle::testing
