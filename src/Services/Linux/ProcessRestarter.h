#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "Services/UpdatePrompting.h"

namespace orvelle {

// Restarts into the installed program: quits the application the normal way
// (so the session stops and the desktop pictures come back), and main()
// then replaces the process with the program.
class ProcessRestarter final : public ApplicationRestarting {
 public:
  ProcessRestarter(GApplication* application, std::string program);
  void restart() override;

  // The program to start once the application has quit, if a restart was asked for.
  static std::optional<std::string> pendingRelaunch();
  // Replaces this process with the pending program; returns only when there
  // is none or it cannot start (logged).
  static void relaunchIfRequested();

 private:
  GApplication* application_;
  std::string program_;
};

}  // namespace orvelle
