// Loaded into every web process of the wallpaper's context. A page loaded
// from a file may read its own folder only: every other local file is refused
// here, before the request leaves the process, and the view is told which one
// (the program logs it). The program decides where the main frame may go.
// It also serves the page's messages from its view (PageMessageService.h).
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>

#include "Web/FileReadScope.h"
#include "Web/Linux/FileReadResolution.h"
#include "Web/Linux/WebProcess/PageMessageService.h"
#include "Web/RefusedFileMessage.h"

namespace {

std::string mediaViewerPath;
// Where the program answers what this process cannot see (FileReadQuestionService).
std::string questionSocket;

bool writeAll(int descriptor, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// The program's answer; no when it cannot be asked or does not answer in time.
bool programAllows(const std::string& document, const char* address) {
  if (questionSocket.empty() || document.find('\n') != std::string::npos || std::strchr(address, '\n')) return false;
  sockaddr_un name{};
  name.sun_family = AF_UNIX;
  if (questionSocket.size() >= sizeof(name.sun_path)) return false;
  std::memcpy(name.sun_path, questionSocket.c_str(), questionSocket.size() + 1);
  const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return false;
  const timeval timeout{5, 0};
  setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  std::string reply;
  if (connect(descriptor, reinterpret_cast<const sockaddr*>(&name), sizeof name) == 0 &&
      writeAll(descriptor, document + "\n" + address + "\n")) {
    char buffer[16];
    ssize_t count = 0;
    while (reply.size() < sizeof buffer && (count = read(descriptor, buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(count));
  }
  close(descriptor);
  return reply == std::string(orvelle::allowAnswer) + "\n";
}

bool mayRead(const std::string& document, const char* address) {
  const auto scope = orvelle::FileReadScope::forDocument(document, mediaViewerPath);
  if (!scope || !scope->allowsAddress(address)) return false;
  // A link inside the folder that leads out of it does not widen it. In the
  // sandbox this process sees none of the folder, so the program, which
  // sees it, is asked.
  const auto path = orvelle::filePathOfAddress(address);
  if (!path) return false;
  switch (orvelle::resolveFileRead(*scope, *path)) {
    case orvelle::FileReadResolution::inside: return true;
    case orvelle::FileReadResolution::outside: return false;
    case orvelle::FileReadResolution::unseen: return programAllows(document, address);
  }
  return false;
}

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* address = webkit_uri_request_get_uri(request);
  if (!address || g_ascii_strncasecmp(address, "file:", 5) != 0) return FALSE;
  const char* documentAddress = webkit_web_page_get_uri(page);
  const std::string document = documentAddress ? documentAddress : "";
  // The document itself: the program chose to load it.
  if (document == address) return FALSE;
  if (mayRead(document, address)) return FALSE;
  WebKitUserMessage* message = webkit_user_message_new(orvelle::refusedFileMessageName, g_variant_new_string(address));
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
  return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
  // The same module carries the page's events from its view.
  orvelle::servePageMessages(page);
}

}  // namespace

// The program passes the viewer's path and the question socket's path.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, const GVariant* data) {
  auto* value = const_cast<GVariant*>(data);
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE("(ss)"))) {
    const char* viewer = nullptr;
    const char* socketPath = nullptr;
    g_variant_get(value, "(&s&s)", &viewer, &socketPath);
    mediaViewerPath = viewer;
    questionSocket = socketPath;
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
