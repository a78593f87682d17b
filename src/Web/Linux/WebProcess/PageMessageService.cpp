#include "Web/Linux/WebProcess/PageMessageService.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/GLibHandles.h"
#include "Web/PageMessages.h"
#include "Web/PageScripts.h"

namespace orvelle {

namespace {

// The globals, in the module's own worlds, that hold what a document keeps.
constexpr const char* frameWaitName = "orvelleFrameWait";

// Worlds of this process, made once; pages cannot reach them.
WebKitScriptWorld* mediaWorld() {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("orvelle-media");
  return world;
}

WebKitScriptWorld* frameWorld() {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("orvelle-frame-wait");
  return world;
}

void replyEmpty(WebKitUserMessage* message) {
  webkit_user_message_send_reply(message, webkit_user_message_new(webkit_user_message_get_name(message), nullptr));
}

// Waits for drawn frames that are not answered yet, per page.
struct PendingFrames {
  std::vector<WebKitUserMessage*> messages;
  PendingFrames() = default;
  PendingFrames(const PendingFrames&) = delete;
  PendingFrames& operator=(const PendingFrames&) = delete;
  void answerAll() {
    auto answered = std::move(messages);
    messages.clear();
    for (WebKitUserMessage* message : answered) {
      replyEmpty(message);
      g_object_unref(message);
    }
  }
  // The page went away: its view hears at once rather than never.
  ~PendingFrames() { answerAll(); }
};

constexpr const char* pendingFramesKey = "orvelle-pending-frames";

PendingFrames& pendingFrames(WebKitWebPage* page) {
  auto* pending = static_cast<PendingFrames*>(g_object_get_data(G_OBJECT(page), pendingFramesKey));
  if (!pending) {
    pending = new PendingFrames;
    g_object_set_data_full(G_OBJECT(page), pendingFramesKey, pending, [](gpointer data) { delete static_cast<PendingFrames*>(data); });
  }
  return *pending;
}

// The main frame's script context in `world` (the page's own when none).
GObjectPtr<JSCContext> mainFrameContext(WebKitWebPage* page, WebKitScriptWorld* world) {
  // Deprecated with site isolation in view, where the main frame may live in
  // another process; the engine has no replacement yet, and this context's
  // pages keep their main frame in the page's own process.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!frame) return {};
  return GObjectPtr<JSCContext>::adopt(world ? webkit_frame_get_js_context_for_script_world(frame, world)
                                             : webkit_frame_get_js_context(frame));
}

// The object kept under `name` on the world's global object; made from
// `definition` the first time a document asks. Nullptr when it cannot be made.
GObjectPtr<JSCValue> kept(JSCContext* context, const char* name, const std::string& definition) {
  auto value = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(context, name));
  if (value && jsc_value_is_object(value.get())) return value;
  value = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context, definition.c_str(), static_cast<gssize>(definition.size())));
  if (!value || !jsc_value_is_object(value.get())) return {};
  jsc_context_set_value(context, name, value.get());
  return value;
}

// `window.orvelle && window.orvelle.__receive(name, payload)`, as the
// delivery script does, in the page's world: a page that replaced or removed
// its bridge gets what that script would give it.
void deliverEvent(WebKitWebPage* page, const char* name, const char* payload) {
  const auto context = mainFrameContext(page, nullptr);
  if (!context) return;
  const auto bridge = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(context.get(), "orvelle"));
  if (bridge && jsc_value_is_object(bridge.get()) && jsc_value_to_boolean(bridge.get())) {
    auto argument = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context.get(), payload));
    if (!argument) argument = GObjectPtr<JSCValue>::adopt(jsc_value_new_null(context.get()));
    const auto result = GObjectPtr<JSCValue>::adopt(
        jsc_value_object_invoke_method(bridge.get(), "__receive", G_TYPE_STRING, name, JSC_TYPE_VALUE, argument.get(), G_TYPE_NONE));
  }
  // A bridge without __receive, or one that throws, ends here as the script did.
  jsc_context_clear_exception(context.get());
}

void setMediaSuspended(WebKitWebPage* page, bool suspended) {
  const auto context = mainFrameContext(page, mediaWorld());
  if (!context) return;
  if (const auto control = kept(context.get(), std::string(mediaControlGlobalName).c_str(), mediaControlScript())) {
    const auto result = GObjectPtr<JSCValue>::adopt(
        jsc_value_object_invoke_method(control.get(), suspended ? "suspend" : "resume", G_TYPE_NONE));
  }
  jsc_context_clear_exception(context.get());
}

// Called from the page's frame wait once two frames were drawn; `data` is a
// weak reference to the page, which may be gone.
void onFramesDrawn(gpointer data) {
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (!page) return;
  pendingFrames(page).answerAll();
  g_object_unref(page);
}

void freeWeakPage(gpointer data) {
  auto* reference = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(reference);
  delete reference;
}

// Starts a wait for two frames. Each wait answers every message pending, so
// one left behind by a document that went away is answered by the next.
void awaitFrames(WebKitWebPage* page) {
  const auto context = mainFrameContext(page, frameWorld());
  if (!context) {
    pendingFrames(page).answerAll();
    return;
  }
  auto wait = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(context.get(), frameWaitName));
  if (!wait || !jsc_value_is_function(wait.get())) {
    const auto script = frameWaitScript();
    const auto factory =
        GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), script.c_str(), static_cast<gssize>(script.size())));
    auto* reference = new GWeakRef;
    g_weak_ref_init(reference, page);
    const auto notify = GObjectPtr<JSCValue>::adopt(
        jsc_value_new_function(context.get(), nullptr, G_CALLBACK(onFramesDrawn), reference, freeWeakPage, G_TYPE_NONE, 0));
    if (factory && jsc_value_is_function(factory.get())) {
      wait = GObjectPtr<JSCValue>::adopt(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, notify.get(), G_TYPE_NONE));
      if (wait && jsc_value_is_function(wait.get())) jsc_context_set_value(context.get(), frameWaitName, wait.get());
    }
  }
  if (wait && jsc_value_is_function(wait.get())) {
    const auto result = GObjectPtr<JSCValue>::adopt(jsc_value_function_call(wait.get(), G_TYPE_NONE));
  } else {
    pendingFrames(page).answerAll();
  }
  jsc_context_clear_exception(context.get());
}

gboolean onUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (!name) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (std::strcmp(name, pageEventMessageName) == 0) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
      const char* event = nullptr;
      const char* payload = nullptr;
      g_variant_get(parameters, "(&s&s)", &event, &payload);
      deliverEvent(page, event, payload);
    }
    replyEmpty(message);
    return TRUE;
  }
  if (std::strcmp(name, mediaSuspensionMessageName) == 0) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN)) {
      setMediaSuspended(page, g_variant_get_boolean(parameters));
    }
    replyEmpty(message);
    return TRUE;
  }
  if (std::strcmp(name, framesDrawnMessageName) == 0) {
    pendingFrames(page).messages.push_back(WEBKIT_USER_MESSAGE(g_object_ref(message)));
    awaitFrames(page);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void servePageMessages(WebKitWebPage* page) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
}

}  // namespace orvelle
