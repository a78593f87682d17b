#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace orvelle {

// How a message to the web process module serving a page ended.
enum class PageMessageAnswer {
  answered,
  // Nobody took it: the module is not loaded, or the page has no process.
  unanswered,
  // The cancellable was cancelled: whoever sent it may be gone.
  cancelled,
};

// Sends `message` (a new, floating one: taken) to the page of `view`;
// `answered` runs once on the main loop with how it ended.
void sendToPage(WebKitWebView* view, WebKitUserMessage* message, GCancellable* cancellable,
                std::function<void(PageMessageAnswer)> answered);

}  // namespace orvelle
