#pragma once

#include <webkit2/webkit-web-extension.h>

namespace orvelle {

// Answers the messages of PageMessages.h for `page`, in the web process: page
// events through the page's own bridge, media suspension and waits for drawn
// frames in script worlds of their own, each through a function kept on the
// document (made on the first message a document gets), not a new script.
void servePageMessages(WebKitWebPage* page);

}  // namespace orvelle
