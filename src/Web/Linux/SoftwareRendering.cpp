#include "Web/Linux/SoftwareRendering.h"

#include <glib.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace orvelle {

namespace {

bool hasRenderNode() {
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/dev/dri", error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace

bool rendersInSoftware() {
  const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && std::strcmp(forced, "0") != 0 && std::strcmp(forced, "false") != 0) return true;
  // Looked up once: graphics processors do not come and go under a running program.
  static const bool withoutRenderNode = !hasRenderNode();
  return withoutRenderNode;
}

}  // namespace orvelle
