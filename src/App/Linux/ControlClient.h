#pragma once

#include "App/ControlCenter.h"

namespace orvelle {

// The command line's side that runs in the process a script started, before
// (or instead of) reaching the running program.
class ControlClient {
 public:
  // Whether an Orvelle of this session owns the application's bus name now.
  // Asking does not start one (no D-Bus activation).
  static bool programIsRunning();

  // set, unset, on and off on the stored preferences; "not running" for the
  // rest. Displays are named from the screens GTK sees, when it can open one.
  static ControlResult performWithoutProgram(const ControlCommand& command);

  // Writes the result to stdout and stderr ("orvelle: " before an error
  // line) and returns the exit status.
  static int finish(const ControlResult& result);
};

}  // namespace orvelle
