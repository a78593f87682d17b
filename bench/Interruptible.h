#pragma once

// The main-loop waits of the benchmarks that run the real program: like the
// tests' spinUntil, but Ctrl+C, TERM or HUP end them early, so a run stopped
// by hand still takes down everything it started.

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <algorithm>

namespace orvelle::bench {

inline bool interrupted = false;

// From here on the three signals set `interrupted` instead of ending the run.
inline void endEarlyOnSignals() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(
        signalNumber,
        +[](gpointer) -> gboolean {
          interrupted = true;
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
}

inline double now() { return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC; }

// Lets the main context run (timers, signal sources) for `seconds`.
inline void runFor(double seconds) {
  const double end = now() + seconds;
  while (!interrupted && now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(static_cast<gulong>(std::min(0.02, std::max(0.0, end - now())) * 1e6));
  }
}

// Iterates the main context until `done()`; false at the deadline or when interrupted.
template <class Predicate>
bool waitFor(Predicate done, double seconds, double poll = 0.02) {
  const double end = now() + seconds;
  while (!interrupted && !done()) {
    if (now() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(static_cast<gulong>(poll * 1e6));
  }
  return !interrupted;
}

}  // namespace orvelle::bench
