#include "App/Linux/WebProcessStartFailureRestart.h"

#include <gio/gio.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Log.h"

extern char** environ;

namespace orvelle {

namespace {

char** programArguments = nullptr;

gint64 bootSeconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec;
}

// How many restarts came in a row before this one, read from the environment.
int restartsInARow() {
  const char* value = std::getenv(WebProcessStartFailureRestart::environmentVariable);
  if (!value) return 0;
  char* end = nullptr;
  const long count = std::strtol(value, &end, 10);
  if (end == value || *end != ':' || count < 0) return 0;
  const long long last = std::strtoll(end + 1, nullptr, 10);
  if (bootSeconds() - last > WebProcessStartFailureRestart::inARowSeconds) return 0;
  return static_cast<int>(std::min<long>(count, WebProcessStartFailureRestart::maximumRestarts));
}

}  // namespace

void WebProcessStartFailureRestart::install(char** argv) {
  programArguments = argv;
  // WebKit reports it through g_error() in the default log domain.
  g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                    onFatalError, nullptr);
}

void WebProcessStartFailureRestart::onFatalError(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  const bool webProcessDiedStarting = message && std::strncmp(message, "readPIDFromPeer", 15) == 0;
  if (!webProcessDiedStarting || !programArguments || (level & G_LOG_FLAG_RECURSION)) {
    g_log_default_handler(domain, level, message, data);
    return;
  }
  const Logger log(LogCategory::webrendering);
  const int restarts = restartsInARow() + 1;
  if (restarts > maximumRestarts) {
    log.fault("wallpaper web processes died while starting " + std::to_string(restarts) +
              " times in a row; the web engine cannot recover from that, giving up");
    _exit(1);
  }
  log.error("a wallpaper web process died while it was starting, which the web engine cannot recover from; restarting Orvelle (" +
            std::to_string(restarts) + " of " + std::to_string(maximumRestarts) + ")");
  std::vector<std::string> variables;
  const std::string name = std::string(environmentVariable) + "=";
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, name.c_str(), name.size()) != 0) variables.emplace_back(*entry);
  }
  variables.push_back(name + std::to_string(restarts) + ":" + std::to_string(bootSeconds()));
  std::vector<char*> environment;
  for (auto& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  // The bus name goes with this connection, now rather than at the exec, so
  // the new program does not find it still taken and take itself for a
  // second launch.
  if (GApplication* application = g_application_get_default()) {
    if (GDBusConnection* bus = g_application_get_dbus_connection(application)) g_dbus_connection_close_sync(bus, nullptr, nullptr);
  }
  // The engine may call from a thread that blocks signals; the new program
  // must hear SIGTERM again.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  execve("/proc/self/exe", programArguments, environment.data());
  log.fault(std::string("could not restart Orvelle: ") + std::strerror(errno));
  _exit(1);
}

}  // namespace orvelle
