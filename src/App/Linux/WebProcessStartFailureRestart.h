#pragma once

#include <glib.h>

namespace orvelle {

// The web engine ends this program itself (a fatal GLib error, SIGTRAP) when
// a web process dies before it has even reported itself to the engine, for
// example when it is killed the moment it starts. Nothing of the renderer's
// crash recovery can run after that, so the program starts itself again in
// place (same process, same arguments) and carries on from its stored
// preferences. Bounded as the renderer's own recovery is: after five such
// restarts in a row (none more than ten minutes after the one before), the
// program gives up with a fault line and exit status 1.
class WebProcessStartFailureRestart {
 public:
  static constexpr int maximumRestarts = 5;
  // Restarts further apart than this are not "in a row".
  static constexpr gint64 inARowSeconds = 600;
  // Carries "<restarts>:<boot-time seconds of the last one>" into the new program.
  static constexpr const char* environmentVariable = "ORVELLE_WEB_PROCESS_START_RESTARTS";

  // Call once, first thing in main, with main's own arguments (kept).
  static void install(char** argv);

 private:
  static void onFatalError(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data);
};

}  // namespace orvelle
