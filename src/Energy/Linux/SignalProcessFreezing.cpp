#include "Energy/Linux/SignalProcessFreezing.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Energy/Linux/WebProcessScanner.h"
#include "Foundation/Log.h"

namespace orvelle {

namespace {

int openProcessDescriptor(ProcessIdentifier process) { return static_cast<int>(syscall(SYS_pidfd_open, process, 0)); }

int sendSignal(int descriptor, int signal) { return static_cast<int>(syscall(SYS_pidfd_send_signal, descriptor, signal, nullptr, 0)); }

class StoppedProcess final : public FrozenProcess {
 public:
  StoppedProcess(int descriptor, ProcessIdentifier process, StoppedProcessGuardian& guardian)
      : descriptor_(descriptor), process_(process), guardian_(guardian) {}
  ~StoppedProcess() override {
    // A process that has ended meanwhile has nothing to continue (ESRCH).
    if (sendSignal(descriptor_, SIGCONT) != 0 && errno != ESRCH) {
      Logger(LogCategory::webrendering).error("could not continue web process " + std::to_string(process_) + ": " + std::strerror(errno) +
                                              "; ending it");
      // Never left stopped: a process that cannot run again is ended.
      sendSignal(descriptor_, SIGKILL);
    }
    guardian_.release(process_);
    close(descriptor_);
  }
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;

 private:
  int descriptor_;
  ProcessIdentifier process_;
  StoppedProcessGuardian& guardian_;
};

}  // namespace

SignalProcessFreezing::SignalProcessFreezing(std::string procRoot) : proc_(std::move(procRoot)) {}

std::unique_ptr<FrozenProcess> SignalProcessFreezing::freeze(ProcessIdentifier process) {
  if (process <= 0) return nullptr;
  const int descriptor = openProcessDescriptor(process);
  if (descriptor < 0) return nullptr;
  // The number was read a moment ago; the descriptor now holds whatever
  // process has it, which must still be a page's.
  const auto stat = proc_.readStat(process);
  if (!stat || !WebProcessScanner::isWebContentProcessName(stat->name)) {
    close(descriptor);
    return nullptr;
  }
  // Guarded before it is stopped: from the stop on, however this program
  // ends, something continues it.
  if (!guardian_.guard(descriptor, process)) {
    close(descriptor);
    return nullptr;
  }
  if (sendSignal(descriptor, SIGSTOP) != 0) {
    guardian_.release(process);
    close(descriptor);
    return nullptr;
  }
  return std::make_unique<StoppedProcess>(descriptor, process, guardian_);
}

}  // namespace orvelle
