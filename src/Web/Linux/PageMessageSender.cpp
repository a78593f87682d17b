/*
 * Sends a user message to a page's web process and reports, through the caller's callback, whether
 * it was answered, went unanswered or was cancelled, once the engine's asynchronous send
 * completes.
 */
#include "Web/Linux/PageMessageSender.h"

#include <memory>
#include <utility>

#include "Platform/GLibHandles.h"

namespace orvelle {

void sendToPage(WebKitWebView* view, WebKitUserMessage* message, GCancellable* cancellable,
                std::function<void(PageMessageAnswer)> answered) {
  using Callback = std::function<void(PageMessageAnswer)>;
  webkit_web_view_send_message_to_page(
      view, message, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // This takes back the heap copy made below, so the copy is freed when this completion
        // ends.
        std::unique_ptr<Callback> callback(static_cast<Callback*>(data));
        GErrorOut error;
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, error.out());
        PageMessageAnswer answer = PageMessageAnswer::answered;
        if (reply) {
          // Ours, whether or not the engine left it floating.
          if (g_object_is_floating(reply)) g_object_ref_sink(reply);
          g_object_unref(reply);
        } else if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          answer = PageMessageAnswer::cancelled;
        } else {
          answer = PageMessageAnswer::unanswered;
        }
        // An empty function is skipped.
        if (*callback) (*callback)(answer);
      },
      new Callback(std::move(answered)));
}

}  // namespace orvelle
