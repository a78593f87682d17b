// Loaded into every web process of the wallpaper's context. A page loaded
// from a file may read its own folder only: every other local file is refused
// here, before the request leaves the process, and the view is told which one
// (the program logs it). The program decides where the main frame may go.
#include <stdlib.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>

#include "Web/FileReadScope.h"
#include "Web/RefusedFileMessage.h"

namespace {

std::string mediaViewerPath;

// The file's real place, following links, when the process can see it.
std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool mayRead(const std::string& document, const char* address) {
  const auto scope = orvelle::FileReadScope::forDocument(document, mediaViewerPath);
  if (!scope || !scope->allowsAddress(address)) return false;
  // A link inside the folder that leads out of it does not widen it.
  const auto path = orvelle::filePathOfAddress(address);
  const auto realFile = path ? realPath(*path) : std::nullopt;
  if (!realFile) return true;
  if (scope->mediaFile() && realPath(*scope->mediaFile()) == realFile) return true;
  auto realFolder = realPath(scope->folder());
  if (!realFolder) return true;
  if (!realFolder->ends_with('/')) realFolder->push_back('/');
  return realFile->starts_with(*realFolder);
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
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, const GVariant* data) {
  if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING)) {
    mediaViewerPath = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
