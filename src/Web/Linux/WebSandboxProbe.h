#pragma once

#include <optional>
#include <string>

namespace orvelle {

// WebKit starts each web process inside bubblewrap and aborts the whole
// program, with nothing a person can act on, when bubblewrap cannot build its
// sandbox (most often: user namespaces are turned off). This tries the same
// namespaces once, before any web process is asked for.
class WebSandboxProbe {
 public:
  // `bubblewrap`: the program WebKit runs (its own, fixed path).
  explicit WebSandboxProbe(std::string bubblewrap = "/usr/bin/bwrap");

  // One line saying what stops the sandbox and how to fix it; nothing when it
  // can start, or when the sandbox is turned off for this process.
  [[nodiscard]] std::optional<std::string> problem() const;

 private:
  std::string bubblewrap_;
};

}  // namespace orvelle
