/*
 * Restarting happens in two steps. restart() records the program in a function-local static and
 * quits the GApplication. Once the application has returned, relaunchIfRequested() reads that
 * record and execv()s the program, passing its path as the only argument.
 */
#include "Services/Linux/ProcessRestarter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Foundation/Log.h"

namespace orvelle {

namespace {
// Set on the main thread before the application quits, read by main() after.
std::optional<std::string>& relaunchProgram() {
  static std::optional<std::string> program;
  return program;
}
}  // namespace

ProcessRestarter::ProcessRestarter(GApplication* application, std::string program)
    : application_(application), program_(std::move(program)) {}

void ProcessRestarter::restart() {
  relaunchProgram() = program_;
  g_application_quit(application_);
}

std::optional<std::string> ProcessRestarter::pendingRelaunch() { return relaunchProgram(); }

void ProcessRestarter::relaunchIfRequested() {
  const auto program = relaunchProgram();
  if (!program) return;
  char* arguments[] = {const_cast<char*>(program->c_str()), nullptr};
  // execv returns only on failure, so reaching the log line means errno holds the exec's error.
  execv(program->c_str(), arguments);
  Logger(LogCategory::softwareupdates).error("Restart into " + *program + " failed: " + std::strerror(errno));
}

}  // namespace orvelle
