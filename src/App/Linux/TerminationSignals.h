#pragma once

#include <glib.h>

#include <functional>

#include "Platform/GLibHandles.h"

namespace orvelle {

// SIGTERM, SIGINT and SIGHUP, taken over from their default action (which
// ends the process at once, skipping the session's stop) the moment this
// exists. Create it first thing in main: start-up takes a while (the bus, the
// toolkit, the web engine), and a signal sent meanwhile waits on the main
// loop and reaches the handler once the loop runs.
class TerminationSignals {
 public:
  TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Called on the main loop for each signal; a signal that came before the
  // handler was set is handed to it at once.
  void setHandler(std::function<void()> handler);

 private:
  static gboolean onSignal(gpointer self);

  std::function<void()> handler_;
  bool pending_ = false;
  SourceId sigterm_;
  SourceId sigint_;
  SourceId sighup_;
};

}  // namespace orvelle
