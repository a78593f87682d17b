/*
 * Shows a wallpaper web page in a WebKitGTK view and adapts that view to WallpaperRendererCore,
 * which makes the decisions. The constructor builds the content manager, settings and view, places
 * the view under a GTK overlay with a drawing area that can show a still frame over it, creates
 * the core with this object as its view, and connects the view's signals, each of which forwards
 * to the core. Calls from the core come back as loads, scripts, snapshots and messages to the web
 * process module; each of the three messages falls back to a script when the module does not
 * answer. The destructor cancels cancellable_, which most asynchronous calls here are given,
 * before anything else.
 */
#include "Web/Linux/WebWallpaperRenderer.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "Web/Linux/CairoWallpaperFrame.h"
#include "Web/Linux/PageMessageSender.h"
#include "Web/PageMessages.h"
#include "Web/PageScripts.h"
#include "Web/FileReadScope.h"
#include "Web/RefusedFileMessage.h"

namespace orvelle {

namespace {

// Owns a new widget outright, whoever later parents it.
template <class T>
GObjectPtr<T> sunk(T* widget) {
  // g_object_ref_sink takes a new widget's floating reference, and adopt keeps it, so the widget
  // stays alive after removal from a parent until the pointer is reset.
  return GObjectPtr<T>::adopt(static_cast<T*>(g_object_ref_sink(widget)));
}

// Carries the completion through the C callback's data pointer; snapshotFinished takes ownership
// and deletes it.
struct SnapshotRequest {
  std::function<void(WallpaperFramePtr)> completion;
};

void snapshotFinished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
  GErrorOut error;
  // A failed or cancelled snapshot gives a null surface, and the completion then gets nullptr; it
  // runs in either case.
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out());
  request->completion(surface ? std::make_shared<CairoWallpaperFrame>(surface) : nullptr);
}

// Whether the server asks for the answer to be saved rather than shown.
bool isAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  // No Content-Disposition header, or one that cannot be parsed, counts as not an attachment.
  if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
  // Compared without case, so "Attachment" counts too; "inline" does not.
  const bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

// Nothing when the action has no request or the request has no address.
std::optional<std::string> requestAddress(WebKitNavigationAction* action) {
  if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) return std::string(uri);
  }
  return std::nullopt;
}

}  // namespace

WebWallpaperRenderer::WebWallpaperRenderer(SharedWebContext& context, const WallpaperEnvironment& environment,
                                           std::optional<std::string> fallbackAddress, Scheduler& scheduler,
                                           ExternalAddressLauncher& launcher)
    : context_(context) {
  contentManager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Connected before registering, so no message is missed.
  subFrameLink_ = connectSignal(contentManager_.get(), (std::string("script-message-received::") + subFrameLinkHandlerName).c_str(),
                                onSubFrameLink, this);
  webkit_user_content_manager_register_script_message_handler_in_world(contentManager_.get(), subFrameLinkHandlerName,
                                                                       subFrameWorldName);
  // Any page may call it; only the media viewer is listened to.
  mediaFailed_ = connectSignal(contentManager_.get(), (std::string("script-message-received::") + mediaFailedHandlerName).c_str(),
                               onMediaFailed, this);
  // Unlike the sub-frame handler, this one is registered in the default world, where page scripts
  // run.
  webkit_user_content_manager_register_script_message_handler(contentManager_.get(), mediaFailedHandlerName);

  WebKitSettings* settings = webkit_settings_new();
  const char* engineUserAgent = webkit_settings_get_user_agent(settings);
  // The engine's own agent string is what wallpaperUserAgent builds on; an unset one is passed as
  // empty.
  webkit_settings_set_user_agent(settings, wallpaperUserAgent(engineUserAgent ? engineUserAgent : "").c_str());
  // A file page is its own origin: its scripts cannot read other files.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Nobody clicks a wallpaper, so media must not wait for a gesture.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // Windows opened by script without a click are blocked; onCreate also returns no view for any
  // request that reaches it.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A change of compositing mode reloads the page through the core; the handle is kept in
  // compositingFollowed_ and dropped in the destructor before core_ is.
  compositingFollowed_ = context.followCompositingMode(settings, [this] { core_->reload(); });

  // Video may start by itself; sound needs a user action.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);

  // A related view takes its context from the page it is related to.
  if (WebKitWebView* related = context.pageToShareProcessWith()) {
    webView_ = sunk(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                                 contentManager_.get(), "settings", settings, "website-policies", policies, nullptr)));
  } else {
    webView_ = sunk(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                                 contentManager_.get(), "settings", settings, "website-policies", policies, nullptr)));
  }
  // Registered with the context so it can tell whether this is its only page; removePage in the
  // destructor undoes this.
  context.addPage(webView_.get());
  // The view holds its own references to the settings and policies, so the ones made here are
  // released.
  g_object_unref(settings);
  g_object_unref(policies);

  const GdkRGBA black{0, 0, 0, 1};
  // Black shows until the page paints, matching the black the still-frame view and the container
  // paint.
  webkit_web_view_set_background_color(webView_.get(), &black);

  container_ = sunk(gtk_overlay_new());
  gtk_widget_set_name(container_.get(), "orvelle-wallpaper");
  gtk_widget_set_hexpand(container_.get(), TRUE);
  gtk_widget_set_vexpand(container_.get(), TRUE);

  // Holds the still frame shown over the page; hidden until showPausedFrame.
  pausedFrameView_ = sunk(gtk_drawing_area_new());

  // The renderer alone decides what is visible, whatever show_all() the window does.
  gtk_widget_set_no_show_all(GTK_WIDGET(webView_.get()), TRUE);
  gtk_widget_set_no_show_all(pausedFrameView_.get(), TRUE);
  gtk_container_add(GTK_CONTAINER(container_.get()), GTK_WIDGET(webView_.get()));
  gtk_overlay_add_overlay(GTK_OVERLAY(container_.get()), pausedFrameView_.get());
  // Pass-through lets pointer input reach the page under the still frame.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(container_.get()), pausedFrameView_.get(), TRUE);
  gtk_widget_show(GTK_WIDGET(webView_.get()));
  // The draw handlers decide what to paint from these visibility flags.
  gtk_widget_hide(pausedFrameView_.get());

  // The core gets this object as its view and calls back through the WallpaperWebView methods
  // below; it is made after the view and before the signals, all of which forward to it.
  core_ = std::make_unique<WallpaperRendererCore>(static_cast<WallpaperWebView&>(*this), scheduler, launcher, environment,
                                                  std::move(fallbackAddress), context.settledPages());
  core_->setMediaViewerAddress(context.mediaViewerAddress());

  // Every handler receives this pointer, so each connection is disconnected in the destructor
  // before the object goes.
  loadChanged_ = connectSignal(webView_.get(), "load-changed", onLoadChanged, this);
  loadFailed_ = connectSignal(webView_.get(), "load-failed", onLoadFailed, this);
  isLoadingChanged_ = connectSignal(webView_.get(), "notify::is-loading", onIsLoadingChanged, this);
  webProcessTerminated_ = connectSignal(webView_.get(), "web-process-terminated", onWebProcessTerminated, this);
  decidePolicy_ = connectSignal(webView_.get(), "decide-policy", onDecidePolicy, this);
  create_ = connectSignal(webView_.get(), "create", onCreate, this);
  scriptDialog_ = connectSignal(webView_.get(), "script-dialog", onScriptDialog, this);
  drawPausedFrame_ = connectSignal(pausedFrameView_.get(), "draw", onDrawPausedFrame, this);
  drawContainer_ = connectSignal(container_.get(), "draw", onDrawContainer, this);
  userMessage_ = connectSignal(webView_.get(), "user-message-received", onUserMessage, this);
}

WebWallpaperRenderer::~WebWallpaperRenderer() {
  // Nothing may call back into a half-destroyed renderer: silence the signals
  // and pending async work first, then take the widgets down.
  g_cancellable_cancel(cancellable_.get());
  // Stopping the fade removes the tick callback, which holds this pointer.
  stopFade();
  loadChanged_.disconnect();
  loadFailed_.disconnect();
  isLoadingChanged_.disconnect();
  subFrameLink_.disconnect();
  webProcessTerminated_.disconnect();
  decidePolicy_.disconnect();
  create_.disconnect();
  scriptDialog_.disconnect();
  drawPausedFrame_.disconnect();
  drawContainer_.disconnect();
  userMessage_.disconnect();
  mediaFailed_.disconnect();
  compositingFollowed_.reset();
  // Leaving the freezer continues any stopped process before it is ended.
  core_.reset();
  // A page that keeps its process busy would not notice the view going away:
  // end the process now rather than leave it running past us — unless other
  // displays' pages may live in it too; the engine closes this one there.
  const bool onlyPage = context_.isOnlyPage(webView_.get());
  // isOnlyPage is asked before removePage, since removing the page first would change its answer.
  context_.removePage(webView_.get());
  if (onlyPage) webkit_web_view_terminate_web_process(webView_.get());
  // Taken out of any parent first, so the parent's reference is dropped before the widget is
  // destroyed.
  if (GtkWidget* parent = gtk_widget_get_parent(container_.get())) {
    gtk_container_remove(GTK_CONTAINER(parent), container_.get());
  }
  gtk_widget_destroy(container_.get());
}

// The overlay, not the web view, is what the platform code places in a window.
PlatformView* WebWallpaperRenderer::view() const { return reinterpret_cast<PlatformView*>(container_.get()); }

void WebWallpaperRenderer::load(const std::string& address) { core_->load(address); }

void WebWallpaperRenderer::loadWithCrossFade(const std::string& address) { core_->loadWithCrossFade(address); }
void WebWallpaperRenderer::reload() { core_->reload(); }
void WebWallpaperRenderer::setPlaybackActive(bool active) { core_->setPlaybackActive(active); }
void WebWallpaperRenderer::setCovered(bool covered) { core_->setCovered(covered); }
void WebWallpaperRenderer::updateEnvironment(const WallpaperEnvironment& environment) { core_->updateEnvironment(environment); }
void WebWallpaperRenderer::captureStillFrame(std::function<void(std::optional<StillImage>)> completion) {
  core_->captureStillFrame(std::move(completion));
}

ProcessIdentifiers WebWallpaperRenderer::webProcessIdentifiers() const { return context_.webProcessIdentifiers(); }

void WebWallpaperRenderer::loadRequest(const std::string& address) { webkit_web_view_load_uri(webView_.get(), address.c_str()); }

void WebWallpaperRenderer::loadFile(const std::string& address, const std::string&) {
  // With file access from file pages off, the page's scripts cannot read
  // another file's content (each file address is an origin of its own); the
  // web process module refuses it every file outside its folder as well, so it
  // cannot show them either.
  webkit_web_view_load_uri(webView_.get(), viewerAddressServingMedia(address).c_str());
}

std::string WebWallpaperRenderer::viewerAddressServingMedia(const std::string& address) {
  // The viewer gets its video or picture from the context's loopback server:
  // the sandboxed web process cannot open the file itself.
  const auto& viewer = context_.mediaViewerAddress();
  const auto viewerPath = viewer ? filePathOfAddress(*viewer) : std::nullopt;
  // A viewer that is unknown or has no file path leaves every address as it is.
  if (!viewerPath || filePathOfAddress(address) != viewerPath) return address;
  const auto media = queryParameter(address, "media");
  const auto mediaPath = media ? filePathOfAddress(*media) : std::nullopt;
  if (!mediaPath) return address;
  const auto served = context_.mediaAddressFor(*mediaPath);
  if (!served) return address;
  // Escaped with no reserved characters kept, so the served address's own ':', '/', '?' and '&'
  // cannot break the outer query.
  GCharPtr escaped(g_uri_escape_string(served->c_str(), nullptr, FALSE));
  const auto query = address.find('?');
  // Everything from '?' on is rebuilt; query parameters other than kind and fit are dropped.
  std::string rewritten = address.substr(0, query) + "?media=" + escaped.get();
  for (const char* name : {"kind", "fit"}) {
    if (const auto value = queryParameter(address, name)) {
      GCharPtr escapedValue(g_uri_escape_string(value->c_str(), nullptr, FALSE));
      rewritten += std::string("&") + name + "=" + escapedValue.get();
    }
  }
  // Named in the failure log line, as the person chose it.
  GCharPtr shown(g_uri_escape_string(media->c_str(), nullptr, FALSE));
  return rewritten + "&shown=" + shown.get();
}

void WebWallpaperRenderer::stopLoading() { webkit_web_view_stop_loading(webView_.get()); }

bool WebWallpaperRenderer::isLoading() const { return webkit_web_view_is_loading(webView_.get()); }

// Replaces every script, so repeated calls do not pile up; as all run at document start, they
// apply from the next document on.
void WebWallpaperRenderer::setPageScripts(const std::string& mainFrameScript, const std::string& allFramesScript) {
  webkit_user_content_manager_remove_all_scripts(contentManager_.get());
  WebKitUserScript* mainFrame = webkit_user_script_new(mainFrameScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* allFrames = webkit_user_script_new(allFramesScript.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  const auto frameLinks = subFrameLinkScript();
  // The link-reporting script runs in its own world in every frame and posts to the handler
  // registered in that world by the constructor.
  WebKitUserScript* subFrames = webkit_user_script_new_for_world(frameLinks.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, subFrameWorldName,
                                                                 nullptr, nullptr);
  webkit_user_content_manager_add_script(contentManager_.get(), mainFrame);
  webkit_user_content_manager_add_script(contentManager_.get(), allFrames);
  webkit_user_content_manager_add_script(contentManager_.get(), subFrames);
  // The content manager holds its own references, so these are released.
  webkit_user_script_unref(mainFrame);
  webkit_user_script_unref(allFrames);
  webkit_user_script_unref(subFrames);
}

void WebWallpaperRenderer::evaluateInMainFrame(const std::string& script, std::function<void()> finished) {
  // The callback always runs (with an error once the view is gone); the core
  // guards its own lifetime.
  webkit_web_view_evaluate_javascript(
      webView_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Ownership of the heap-allocated callback comes back here; it is deleted when this lambda
        // ends, whether the call succeeded or not.
        std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        GErrorOut error;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out())) {
          g_object_unref(value);
        }
        // An empty std::function is skipped rather than called.
        if (*done) (*done)();
      },
      new std::function<void()>(std::move(finished)));
}

void WebWallpaperRenderer::deliverPageEvent(const std::string& name, const std::string& payload, std::function<void()> finished) {
  // Through the web process module: a kept function called, no new script.
  sendToPage(webView_.get(), webkit_user_message_new(pageEventMessageName, g_variant_new("(ss)", name.c_str(), payload.c_str())),
             cancellable_.get(), [this, name, payload, finished = std::move(finished)](PageMessageAnswer answer) mutable {
               // When the module gives no answer, the same event is delivered by evaluating the
               // delivery script in the main frame, and finished runs after that.
               if (answer == PageMessageAnswer::unanswered) {
                 evaluateInMainFrame(eventDeliveryScript(name, payload), std::move(finished));
                 return;
               }
               if (finished) finished();
             });
}

void WebWallpaperRenderer::takeSnapshot(std::function<void(WallpaperFramePtr)> completion) {
  // Only the visible region is taken; the request is deleted in snapshotFinished.
  webkit_web_view_get_snapshot(webView_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               cancellable_.get(), snapshotFinished, new SnapshotRequest{std::move(completion)});
}

void WebWallpaperRenderer::setWebViewHidden(bool hidden) { gtk_widget_set_visible(GTK_WIDGET(webView_.get()), !hidden); }

bool WebWallpaperRenderer::isWebViewHidden() const { return !gtk_widget_get_visible(GTK_WIDGET(webView_.get())); }

// Asks the module to answer after two drawn frames; without an answer the wait is done by script
// instead, and either path ends by calling drawn.
void WebWallpaperRenderer::whenPageDrawn(std::function<void()> drawn) {
  sendToPage(webView_.get(), webkit_user_message_new(framesDrawnMessageName, nullptr), cancellable_.get(),
             [this, drawn = std::move(drawn)](PageMessageAnswer answer) mutable {
               if (answer == PageMessageAnswer::unanswered) {
                 whenPageDrawnByScript(std::move(drawn));
                 return;
               }
               if (drawn) drawn();
             });
}

void WebWallpaperRenderer::whenPageDrawnByScript(std::function<void()> drawn) {
  // The first animation frame comes with the first drawing once the page is
  // visible again; the second, once that drawing is on its way to the screen.
  // In a world of its own, the page's scripts cannot hold it up or see it.
  static constexpr const char* body =
      "await new Promise(function (done) { requestAnimationFrame(function () { requestAnimationFrame(done); }); });"
      " return true;";
  // Length -1 means body is null-terminated; an error from the call still ends in drawn being
  // called.
  webkit_web_view_call_async_javascript_function(
      webView_.get(), body, -1, nullptr, frameWorldName, nullptr, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        GErrorOut error;
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out())) {
          g_object_unref(value);
        }
        if (*done) (*done)();
      },
      new std::function<void()>(std::move(drawn)));
}

void WebWallpaperRenderer::showPausedFrame(WallpaperFramePtr frame) {
  // A fade in progress is cut off and opacity set back to full before the new frame shows.
  stopFade();
  pausedFrame_ = std::move(frame);
  gtk_widget_show(pausedFrameView_.get());
  gtk_widget_queue_draw(pausedFrameView_.get());
}

void WebWallpaperRenderer::hidePausedFrame() {
  // Also the last step of a finished fade, called from onFadeTick.
  stopFade();
  gtk_widget_hide(pausedFrameView_.get());
  pausedFrame_.reset();
}

void WebWallpaperRenderer::fadeOutPausedFrame(Duration duration) {
  stopFade();
  // Nothing to fade when no still frame is shown.
  if (!gtk_widget_get_visible(pausedFrameView_.get())) return;
  fadeDurationMicroseconds_ = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  // The first tick sets the start, from the frame clock the drawing follows.
  fadeStartMicroseconds_ = 0;
  // Runs once per frame of the drawing area's frame clock until it returns G_SOURCE_REMOVE.
  fadeTick_ = gtk_widget_add_tick_callback(pausedFrameView_.get(), onFadeTick, this, nullptr);
}

void WebWallpaperRenderer::stopFade() {
  // A tick id of 0 means no callback is registered.
  if (fadeTick_) gtk_widget_remove_tick_callback(pausedFrameView_.get(), fadeTick_);
  fadeTick_ = 0;
  // Full opacity again, so the next still frame starts opaque.
  pausedFrameOpacity_ = 1;
}

gboolean WebWallpaperRenderer::onFadeTick(GtkWidget* widget, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  // 0 marks a fade not yet started; the first tick's frame time becomes its start.
  if (!self->fadeStartMicroseconds_) self->fadeStartMicroseconds_ = now;
  const double elapsed = static_cast<double>(now - self->fadeStartMicroseconds_);
  // A zero or negative duration ends the fade on the first tick.
  if (self->fadeDurationMicroseconds_ <= 0 || elapsed >= static_cast<double>(self->fadeDurationMicroseconds_)) {
    // Removed by returning; hidePausedFrame() must not remove it again.
    self->fadeTick_ = 0;
    self->hidePausedFrame();
    return G_SOURCE_REMOVE;
  }
  // Linear: with a 400 ms duration, at 100 ms elapsed the opacity is 1 - 100000/400000 = 0.75.
  self->pausedFrameOpacity_ = 1 - elapsed / static_cast<double>(self->fadeDurationMicroseconds_);
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

void WebWallpaperRenderer::setAllMediaPlaybackSuspended(bool suspended) {
  // The view is muted at once, whatever the page does, while the module or the script pauses media
  // in a world of its own.
  webkit_web_view_set_is_muted(webView_.get(), suspended);
  sendToPage(webView_.get(), webkit_user_message_new(mediaSuspensionMessageName, g_variant_new_boolean(suspended)),
             cancellable_.get(), [this, suspended](PageMessageAnswer answer) {
               // An answer means the module handled it; only an unanswered message falls back to
               // the script.
               if (answer == PageMessageAnswer::unanswered) setAllMediaPlaybackSuspendedByScript(suspended);
             });
}

void WebWallpaperRenderer::setAllMediaPlaybackSuspendedByScript(bool suspended) {
  const auto script = suspended ? suspendMediaScript() : resumeMediaScript();
  // Fire and forget: no callback and no cancellable.
  webkit_web_view_evaluate_javascript(webView_.get(), script.c_str(), static_cast<gssize>(script.size()), mediaWorldName,
                                      nullptr, nullptr, nullptr, nullptr);
}

std::optional<std::string> WebWallpaperRenderer::currentAddress() const {
  const char* uri = webkit_web_view_get_uri(webView_.get());
  if (!uri) return std::nullopt;
  return std::string(uri);
}

void WebWallpaperRenderer::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // Cleared at each start, so an earlier failure does not hide this load's finish.
      self->lastLoadFailed_ = false;
      self->core_->didStartNavigation();
      break;
    case WEBKIT_LOAD_COMMITTED: {
      // Status stays 0 when the view has no main resource or the resource has no response.
      int status = 0;
      if (WebKitWebResource* resource = webkit_web_view_get_main_resource(self->webView_.get())) {
        if (WebKitURIResponse* response = webkit_web_resource_get_response(resource)) {
          status = static_cast<int>(webkit_uri_response_get_status_code(response));
        }
      }
      self->core_->didCommitNavigation(status, self->currentAddress());
      break;
    }
    // std::exchange reads the failure flag and clears it in one step, so only the FINISHED that
    // follows a failure is skipped.
    case WEBKIT_LOAD_FINISHED:
      // WebKit reports FINISHED after a failure too.
      if (!std::exchange(self->lastLoadFailed_, false)) self->core_->didFinishNavigation();
      break;
    default:
      break;
  }
}

gboolean WebWallpaperRenderer::onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error, gpointer data) {
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  self->lastLoadFailed_ = true;
  WallpaperLoadError failure;
  // Cancellations are marked so the core can tell them apart from other errors.
  failure.cancelled = error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  failure.description = error && error->message ? error->message : "unknown error";
  // WebKit passes the stage the load failed at: after commit it is a failed navigation, before it
  // a provisional one.
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->core_->didFailNavigation(failure);
  } else {
    self->core_->didFailProvisionalNavigation(failure);
  }
  // Never WebKit's own error page: the built-in wallpaper stands in instead.
  return TRUE;
}

// Records each address the frame script reports for a link click, oldest first, for onDecidePolicy
// to match.
void WebWallpaperRenderer::onSubFrameLink(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Anything but a string from the script is ignored.
  if (!value || !jsc_value_is_string(value)) return;
  GCharPtr address(jsc_value_to_string(value));
  self->subFrameLinks_.emplace_back(address.get());
  // A handful is plenty: each is taken by the decision that follows its click.
  while (self->subFrameLinks_.size() > 8) self->subFrameLinks_.pop_front();
}

void WebWallpaperRenderer::onIsLoadingChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  // Only the change to not loading is passed on.
  if (!webkit_web_view_is_loading(view)) static_cast<WebWallpaperRenderer*>(data)->core_->didStopLoading();
}

void WebWallpaperRenderer::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // Any reason other than the memory limit is reported as a crash.
  static_cast<WebWallpaperRenderer*>(data)->core_->webContentProcessDidTerminate(
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? WebContentTermination::exceededMemoryLimit : WebContentTermination::crashed);
}

gboolean WebWallpaperRenderer::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                              gpointer data) {
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  WallpaperNavigationPolicy policy = WallpaperNavigationPolicy::allow;
  // For a response, the core decides from its address, whether it is an attachment and whether the
  // view can show its type.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
    WallpaperResponse info;
    if (const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr) info.address = uri;
    info.attachment = response && isAttachment(response);
    info.canShow = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
    policy = self->core_->decideResponse(info);
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WallpaperNavigationAction info;
    info.linkActivated = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    info.address = requestAddress(action);
    info.userGesture = webkit_navigation_action_is_user_gesture(action);
    // WebKitGTK does not say which frame navigates; a click on a link that
    // navigates a sub-frame, the person's or a script's, was reported just
    // before (same connection, so in order) by the frame script.
    info.target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? WallpaperNavigationAction::Target::newWindow
                                                                         : WallpaperNavigationAction::Target::mainFrame;
    // Matched by address: the first recorded link with the same address marks a sub-frame
    // navigation, and it and every older entry are dropped. With links [a, b, a] and a click
    // decision for b, the list becomes [a] and the target is subFrame.
    if (info.target == WallpaperNavigationAction::Target::mainFrame && info.linkActivated && info.address) {
      auto& links = self->subFrameLinks_;
      if (auto found = std::find(links.begin(), links.end(), *info.address); found != links.end()) {
        links.erase(links.begin(), found + 1);
        info.target = WallpaperNavigationAction::Target::subFrame;
      }
    }
    policy = self->core_->decidePolicy(info);
  }
  // Every decision is answered here; returning TRUE keeps WebKit's default handling out.
  if (policy == WallpaperNavigationPolicy::cancel) {
    webkit_policy_decision_ignore(decision);
  } else {
    webkit_policy_decision_use(decision);
  }
  return TRUE;
}

GtkWidget* WebWallpaperRenderer::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // The core decides what a window request leads to; returning no view means WebKit opens none.
  static_cast<WebWallpaperRenderer*>(data)->core_->createWebView(requestAddress(action), webkit_navigation_action_is_user_gesture(action));
  return nullptr;
}

gboolean WebWallpaperRenderer::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // Nobody is there to answer: dialogs return at once.
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      // Never hold up a reload or a new address.
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      break;
  }
  // TRUE keeps WebKit from showing a dialog of its own.
  return TRUE;
}

gboolean WebWallpaperRenderer::onDrawPausedFrame(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  // Fading, the page below shows through.
  const double opacity = self->pausedFrameOpacity_;
  const auto* frame = dynamic_cast<const CairoWallpaperFrame*>(self->pausedFrame_.get());
  double width = 0, height = 0;
  if (frame) frame->logicalSize(width, height);
  // Black is painted under the frame only when there is no frame to draw or it is fully opaque;
  // while fading, the page must show through, so none is painted.
  if (width <= 0 || height <= 0 || opacity >= 1) {
    cairo_set_source_rgba(cr, 0, 0, 0, opacity);
    cairo_paint(cr);
  }
  // No frame, or one without a size, leaves only the black.
  if (width <= 0 || height <= 0) return TRUE;
  // Stretched to fill in both directions, as the live page did.
  cairo_scale(cr, gtk_widget_get_allocated_width(widget) / width, gtk_widget_get_allocated_height(widget) / height);
  cairo_set_source_surface(cr, frame->surface(), 0, 0);
  // CAIRO_FILTER_GOOD smooths the scaled frame.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, opacity);
  return TRUE;
}

gboolean WebWallpaperRenderer::onDrawContainer(GtkWidget*, cairo_t* cr, gpointer data) {
  // Black only where no child paints: every full-screen fill is paid again
  // at each frame of the page (on Wayland in this process, into a new buffer).
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  if (gtk_widget_get_visible(GTK_WIDGET(self->webView_.get())) || gtk_widget_get_visible(self->pausedFrameView_.get())) {
    // Returning FALSE lets the children draw after this handler.
    return FALSE;
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  return FALSE;
}

gboolean WebWallpaperRenderer::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  const char* name = webkit_user_message_get_name(message);
  // Other messages are left to other handlers by returning FALSE.
  if (!name || std::string_view(name) != refusedFileMessageName) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // The refused address is passed on only when the message carries a string; the message counts as
  // handled either way.
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    self->core_->didRefuseLocalFile(g_variant_get_string(parameters, nullptr));
  }
  return TRUE;
}

void WebWallpaperRenderer::onMediaFailed(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  std::string description = "unknown error";
  // A report that is not a string keeps the description "unknown error".
  if (value && jsc_value_is_string(value)) description = GCharPtr(jsc_value_to_string(value)).get();
  self->core_->didReportMediaFailure(description);
}

}  // namespace orvelle
