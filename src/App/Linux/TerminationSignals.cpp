/*
 * Sends SIGTERM, SIGINT and SIGHUP through GLib's main loop to one handler, and remembers a signal
 * that arrives before any handler is set.
 */
#include "App/Linux/TerminationSignals.h"

#include <glib-unix.h>

#include <csignal>

namespace orvelle {

TerminationSignals::TerminationSignals()
    : sigterm_(g_unix_signal_add(SIGTERM, onSignal, this)),
      sigint_(g_unix_signal_add(SIGINT, onSignal, this)),
      sighup_(g_unix_signal_add(SIGHUP, onSignal, this)) {}

void TerminationSignals::setHandler(std::function<void()> handler) {
  handler_ = std::move(handler);
  // Several early signals collapse into a single call here.
  if (pending_ && handler_) {
    pending_ = false;
    handler_();
  }
}

gboolean TerminationSignals::onSignal(gpointer self) {
  auto* signals = static_cast<TerminationSignals*>(self);
  if (signals->handler_) {
    signals->handler_();
  } else {
    signals->pending_ = true;
  }
  // The source stays installed, so later signals still arrive.
  return G_SOURCE_CONTINUE;
}

}  // namespace orvelle
