/*
 * Checks, before any web process is started, whether bubblewrap can build the sandbox WebKit asks
 * it for, and turns a failure into one line a person can act on. problem() returns nothing when
 * the sandbox is not requested; otherwise it checks that bubblewrap is executable and runs it once
 * with the same namespace options around the command true. On a non-zero exit it reads two kernel
 * settings to choose which message to return, each ending with bubblewrap's first line of
 * complaint.
 */
#include "Web/Linux/WebSandboxProbe.h"

#include <glib.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>

#include "Platform/GLibHandles.h"
#include "Web/Linux/SharedWebContext.h"

namespace orvelle {

namespace {

// Nothing when the file is missing or does not start with a number, so such a file never counts as
// 0 below.
std::optional<long> readNumber(const char* path) {
  std::ifstream file(path);
  long value = 0;
  if (file >> value) return value;
  return std::nullopt;
}

// bubblewrap's own complaint, on one line.
std::string firstLine(const char* text) {
  // Null or empty text, or text whose first line is empty, gives "no reason given".
  std::string line = text ? text : "";
  line = line.substr(0, line.find('\n'));
  return line.empty() ? "no reason given" : line;
}

}  // namespace

WebSandboxProbe::WebSandboxProbe(std::string bubblewrap) : bubblewrap_(std::move(bubblewrap)) {}

std::optional<std::string> WebSandboxProbe::problem() const {
  if (!SharedWebContext::sandboxRequested()) return std::nullopt;
  // Checked first so a missing program gets its own message rather than a failing spawn.
  if (!g_file_test(bubblewrap_.c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
    return "Orvelle cannot start: the web page sandbox needs bubblewrap (" + bubblewrap_ +
           "), which is missing; install the package bubblewrap.";
  }
  // The namespaces WebKit asks bubblewrap for; without privileges bubblewrap
  // also needs a user namespace of its own to make them.
  const char* arguments[] = {bubblewrap_.c_str(), "--die-with-parent", "--unshare-pid", "--unshare-uts", "--unshare-net",
                             "--unshare-ipc", "--ro-bind", "/", "/", "true", nullptr};
  // Standard output is discarded; standard error is collected in errors, which ownedErrors frees
  // on every path after the call.
  gchar* errors = nullptr;
  gint status = 0;
  GErrorOut error;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(arguments), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_CLOEXEC_PIPES), nullptr, nullptr,
                                nullptr, &errors, &status, error.out());
  GCharPtr ownedErrors(errors);
  // ran is false only when the program could not be started at all; a sandbox that cannot be built
  // shows up as a non-zero exit below.
  if (!ran) return "Orvelle cannot start: the web page sandbox (" + bubblewrap_ + ") cannot run: " + error.message();
  // Exit 0 means true ran inside all the namespaces, so the sandbox can be built.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;

  const std::string reason = firstLine(errors);
  // An optional compared with 0L is true only when the file was read and holds 0; a missing file
  // moves on to the next check.
  if (readNumber("/proc/sys/user/max_user_namespaces") == 0L) {
    return "Orvelle cannot start: the web page sandbox needs user namespaces, which this system turns off "
           "(user.max_user_namespaces is 0); allow them with \"sysctl -w user.max_user_namespaces=15000\" as root (" + reason + ")";
  }
  if (readNumber("/proc/sys/kernel/unprivileged_userns_clone") == 0L) {
    return "Orvelle cannot start: the web page sandbox needs user namespaces, which this system allows only to root "
           "(kernel.unprivileged_userns_clone is 0); allow them with \"sysctl -w kernel.unprivileged_userns_clone=1\" as root (" +
           reason + ")";
  }
  // Neither setting explains the failure, so the message gives bubblewrap's reason and names the
  // likely causes without asserting one.
  return "Orvelle cannot start: the web page sandbox cannot be made (" + reason +
         "); user namespaces may be turned off here, or this container may forbid them";
}

}  // namespace orvelle
