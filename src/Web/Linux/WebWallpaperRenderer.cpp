#include "Web/Linux/WebWallpaperRenderer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Web/PageBridge.h"

namespace orvelle {

namespace {

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// A snapshot as WebKit hands it over; encoded to PNG only on request.
class CairoFrame final : public WallpaperFrame {
 public:
  explicit CairoFrame(cairo_surface_t* surface) : surface_(surface) {}

  void encodeImage(std::function<void(std::optional<StillImage>)> completion) const override {
    // The worker gets a copy of its own: the original may stay on screen as
    // the paused frame while the copy is encoded.
    CairoSurfacePtr copy(imageCopy());
    if (!copy) {
      completion(std::nullopt);
      return;
    }
    auto* job = new EncodeJob{std::move(copy), std::nullopt, std::move(completion)};
    GTask* task = g_task_new(nullptr, nullptr, encoded, nullptr);
    g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<EncodeJob*>(data); });
    g_task_run_in_thread(task, encodeInThread);
    g_object_unref(task);
  }

  // Size in the view's units (the snapshot may carry a device scale).
  void logicalSize(double& width, double& height) const {
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(surface_.get(), &scaleX, &scaleY);
    CairoSurfacePtr image(imageSurface());
    width = image ? cairo_image_surface_get_width(image.get()) / scaleX : 0;
    height = image ? cairo_image_surface_get_height(image.get()) / scaleY : 0;
  }

  [[nodiscard]] cairo_surface_t* surface() const { return surface_.get(); }

 private:
  // A new reference to an image surface holding the pixels.
  [[nodiscard]] cairo_surface_t* imageSurface() const {
    if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    if (cairo_surface_get_type(surface_.get()) == CAIRO_SURFACE_TYPE_IMAGE) return cairo_surface_reference(surface_.get());
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_t* probe = cairo_create(surface_.get());
    cairo_clip_extents(probe, &x1, &y1, &x2, &y2);
    cairo_destroy(probe);
    const int width = static_cast<int>(x2 - x1), height = static_cast<int>(y2 - y1);
    if (width <= 0 || height <= 0) return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, surface_.get(), -x1, -y1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return image;
  }

  struct EncodeJob {
    CairoSurfacePtr surface;
    std::optional<StillImage> result;
    std::function<void(std::optional<StillImage>)> completion;
  };

  // On a worker thread: the job's surface is its own.
  static void encodeInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<EncodeJob*>(data);
    job->result = encodePng(job->surface.get());
    g_task_return_boolean(task, TRUE);
  }

  // Back on the main loop that asked.
  static void encoded(GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<EncodeJob*>(g_task_get_task_data(G_TASK(result)));
    auto completion = std::move(job->completion);
    completion(std::move(job->result));
  }

  static std::optional<StillImage> encodePng(cairo_surface_t* image) {
    StillImage result;
    result.width = cairo_image_surface_get_width(image);
    result.height = cairo_image_surface_get_height(image);
    const auto status = cairo_surface_write_to_png_stream(
        image,
        [](void* closure, const unsigned char* data, unsigned int length) {
          auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
          bytes->insert(bytes->end(), data, data + length);
          return CAIRO_STATUS_SUCCESS;
        },
        &result.png);
    if (status != CAIRO_STATUS_SUCCESS || result.png.empty()) return std::nullopt;
    return result;
  }

  // A new image surface with a copy of the pixels, or none.
  [[nodiscard]] cairo_surface_t* imageCopy() const {
    CairoSurfacePtr image(imageSurface());
    if (!image) return nullptr;
    const int width = cairo_image_surface_get_width(image.get());
    const int height = cairo_image_surface_get_height(image.get());
    cairo_surface_t* copy = cairo_image_surface_create(cairo_image_surface_get_format(image.get()), width, height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(copy);
      return nullptr;
    }
    cairo_surface_flush(image.get());
    cairo_surface_flush(copy);
    const int sourceStride = cairo_image_surface_get_stride(image.get());
    const int stride = cairo_image_surface_get_stride(copy);
    const unsigned char* from = cairo_image_surface_get_data(image.get());
    unsigned char* to = cairo_image_surface_get_data(copy);
    if (!from || !to) {
      cairo_surface_destroy(copy);
      return nullptr;
    }
    for (int row = 0; row < height; ++row) std::memcpy(to + row * stride, from + row * sourceStride, std::min(stride, sourceStride));
    cairo_surface_mark_dirty(copy);
    return copy;
  }

  CairoSurfacePtr surface_;
};

// Pauses the media that is playing and remembers it, so resuming restarts
// exactly those elements. Runs in its own script world, out of the page's reach.
constexpr const char* suspendMediaScript = R"JS((function () {
  var suspended = window.__suspendedMedia || (window.__suspendedMedia = []);
  function visit(doc) {
    doc.querySelectorAll('audio, video').forEach(function (element) {
      if (!element.paused && !element.ended && suspended.indexOf(element) < 0) {
        suspended.push(element);
        element.pause();
      }
    });
    doc.querySelectorAll('iframe').forEach(function (frame) {
      try { if (frame.contentDocument) { visit(frame.contentDocument); } } catch (error) {}
    });
  }
  visit(document);
  return suspended.length;
})();)JS";

constexpr const char* resumeMediaScript = R"JS((function () {
  var suspended = window.__suspendedMedia || [];
  window.__suspendedMedia = [];
  suspended.forEach(function (element) {
    if (element.isConnected && element.paused) {
      var started = element.play();
      if (started && started.catch) { started.catch(function () {}); }
    }
  });
  return suspended.length;
})();)JS";

// Owns a new widget outright, whoever later parents it.
template <class T>
GObjectPtr<T> sunk(T* widget) {
  return GObjectPtr<T>::adopt(static_cast<T*>(g_object_ref_sink(widget)));
}

struct SnapshotRequest {
  std::function<void(WallpaperFramePtr)> completion;
};

void snapshotFinished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
  GErrorOut error;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out());
  request->completion(surface ? std::make_shared<CairoFrame>(surface) : nullptr);
}

std::string mainFrameUserAgent(WebKitSettings* settings) {
  const char* standard = webkit_settings_get_user_agent(settings);
  return std::string(standard ? standard : "") + " " + std::string(userAgentSuffix);
}

}  // namespace

WebWallpaperRenderer::WebWallpaperRenderer(SharedWebContext& context, const WallpaperEnvironment& environment,
                                           std::optional<std::string> fallbackAddress, Scheduler& scheduler,
                                           UrlOpener& urlOpener)
    : context_(context) {
  auto* contentManager = webkit_user_content_manager_new();
  const auto bridge = bridgeScript(environment.jsonText());
  const auto silencing = mediaSilencingScript();
  WebKitUserScript* bridgeUserScript = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* silencingUserScript = webkit_user_script_new(
      silencing.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contentManager, bridgeUserScript);
  webkit_user_content_manager_add_script(contentManager, silencingUserScript);
  webkit_user_script_unref(bridgeUserScript);
  webkit_user_script_unref(silencingUserScript);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_user_agent(settings, mainFrameUserAgent(settings).c_str());
  // A file page is its own origin: its scripts cannot read other files.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  // Video may start by itself; sound needs a user action.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);

  webView_ = sunk(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                               contentManager, "settings", settings, "website-policies", policies, nullptr)));
  g_object_unref(contentManager);
  g_object_unref(settings);
  g_object_unref(policies);

  const GdkRGBA black{0, 0, 0, 1};
  webkit_web_view_set_background_color(webView_.get(), &black);

  container_ = sunk(gtk_overlay_new());
  gtk_widget_set_name(container_.get(), "orvelle-wallpaper");
  gtk_widget_set_hexpand(container_.get(), TRUE);
  gtk_widget_set_vexpand(container_.get(), TRUE);

  pausedFrameView_ = sunk(gtk_drawing_area_new());

  // The renderer alone decides what is visible, whatever show_all() the window does.
  gtk_widget_set_no_show_all(GTK_WIDGET(webView_.get()), TRUE);
  gtk_widget_set_no_show_all(pausedFrameView_.get(), TRUE);
  gtk_container_add(GTK_CONTAINER(container_.get()), GTK_WIDGET(webView_.get()));
  gtk_overlay_add_overlay(GTK_OVERLAY(container_.get()), pausedFrameView_.get());
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(container_.get()), pausedFrameView_.get(), TRUE);
  gtk_widget_show(GTK_WIDGET(webView_.get()));
  gtk_widget_hide(pausedFrameView_.get());

  core_ = std::make_unique<WallpaperRendererCore>(static_cast<WallpaperWebView&>(*this), scheduler, urlOpener, std::move(fallbackAddress));

  loadChanged_ = connectSignal(webView_.get(), "load-changed", onLoadChanged, this);
  loadFailed_ = connectSignal(webView_.get(), "load-failed", onLoadFailed, this);
  webProcessTerminated_ = connectSignal(webView_.get(), "web-process-terminated", onWebProcessTerminated, this);
  decidePolicy_ = connectSignal(webView_.get(), "decide-policy", onDecidePolicy, this);
  create_ = connectSignal(webView_.get(), "create", onCreate, this);
  scriptDialog_ = connectSignal(webView_.get(), "script-dialog", onScriptDialog, this);
  drawPausedFrame_ = connectSignal(pausedFrameView_.get(), "draw", onDrawPausedFrame, this);
  drawContainer_ = connectSignal(container_.get(), "draw", onDrawContainer, this);
}

WebWallpaperRenderer::~WebWallpaperRenderer() {
  // Nothing may call back into a half-destroyed renderer: silence the signals
  // and pending async work first, then take the widgets down.
  g_cancellable_cancel(cancellable_.get());
  loadChanged_.disconnect();
  loadFailed_.disconnect();
  webProcessTerminated_.disconnect();
  decidePolicy_.disconnect();
  create_.disconnect();
  scriptDialog_.disconnect();
  drawPausedFrame_.disconnect();
  drawContainer_.disconnect();
  core_.reset();
  if (GtkWidget* parent = gtk_widget_get_parent(container_.get())) {
    gtk_container_remove(GTK_CONTAINER(parent), container_.get());
  }
  gtk_widget_destroy(container_.get());
}

PlatformView* WebWallpaperRenderer::view() const { return reinterpret_cast<PlatformView*>(container_.get()); }

void WebWallpaperRenderer::load(const std::string& address) { core_->load(address); }
void WebWallpaperRenderer::reload() { core_->reload(); }
void WebWallpaperRenderer::setPlaybackActive(bool active) { core_->setPlaybackActive(active); }
void WebWallpaperRenderer::updateEnvironment(const WallpaperEnvironment& environment) { core_->updateEnvironment(environment); }
void WebWallpaperRenderer::captureStillFrame(std::function<void(std::optional<StillImage>)> completion) {
  core_->captureStillFrame(std::move(completion));
}

ProcessIdentifiers WebWallpaperRenderer::webProcessIdentifiers() const { return context_.webProcessIdentifiers(); }

void WebWallpaperRenderer::loadRequest(const std::string& address) { webkit_web_view_load_uri(webView_.get(), address.c_str()); }

void WebWallpaperRenderer::loadFile(const std::string& address, const std::string&) {
  // WebKitGTK has no per-load read scope. With file access from file pages
  // off, the page's scripts cannot read any other file (each file address is
  // an origin of its own); what remains is that it can display files by
  // address (images, styles, scripts), as any browser tab could.
  webkit_web_view_load_uri(webView_.get(), address.c_str());
}

void WebWallpaperRenderer::stopLoading() { webkit_web_view_stop_loading(webView_.get()); }

void WebWallpaperRenderer::evaluateInMainFrame(const std::string& script) {
  webkit_web_view_evaluate_javascript(webView_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWallpaperRenderer::takeSnapshot(std::function<void(WallpaperFramePtr)> completion) {
  webkit_web_view_get_snapshot(webView_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               cancellable_.get(), snapshotFinished, new SnapshotRequest{std::move(completion)});
}

void WebWallpaperRenderer::setWebViewHidden(bool hidden) { gtk_widget_set_visible(GTK_WIDGET(webView_.get()), !hidden); }

bool WebWallpaperRenderer::isWebViewHidden() const { return !gtk_widget_get_visible(GTK_WIDGET(webView_.get())); }

void WebWallpaperRenderer::showPausedFrame(WallpaperFramePtr frame) {
  pausedFrame_ = std::move(frame);
  gtk_widget_show(pausedFrameView_.get());
  gtk_widget_queue_draw(pausedFrameView_.get());
}

void WebWallpaperRenderer::hidePausedFrame() {
  gtk_widget_hide(pausedFrameView_.get());
  pausedFrame_.reset();
}

void WebWallpaperRenderer::setAllMediaPlaybackSuspended(bool suspended) {
  webkit_web_view_set_is_muted(webView_.get(), suspended);
  const char* script = suspended ? suspendMediaScript : resumeMediaScript;
  webkit_web_view_evaluate_javascript(webView_.get(), script, -1, mediaWorldName, nullptr, nullptr, nullptr, nullptr);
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
      self->lastLoadFailed_ = false;
      break;
    case WEBKIT_LOAD_COMMITTED:
      self->core_->didCommitNavigation();
      break;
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
  failure.cancelled = error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  failure.description = error && error->message ? error->message : "unknown error";
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->core_->didFailNavigation(failure);
  } else {
    self->core_->didFailProvisionalNavigation(failure);
  }
  // Never WebKit's own error page: the built-in wallpaper stands in instead.
  return TRUE;
}

void WebWallpaperRenderer::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<WebWallpaperRenderer*>(data)->core_->webContentProcessDidTerminate();
}

gboolean WebWallpaperRenderer::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                              gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WallpaperNavigationAction info;
  info.linkActivated = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) info.address = uri;
  }
  // WebKitGTK does not tell a main-frame navigation from a sub-frame one.
  info.target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? WallpaperNavigationAction::Target::newWindow
                                                                       : WallpaperNavigationAction::Target::mainFrame;
  if (self->core_->decidePolicy(info) == WallpaperNavigationPolicy::cancel) {
    webkit_policy_decision_ignore(decision);
  } else {
    webkit_policy_decision_use(decision);
  }
  return TRUE;
}

GtkWidget* WebWallpaperRenderer::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  std::optional<std::string> address;
  if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) address = uri;
  }
  static_cast<WebWallpaperRenderer*>(data)->core_->createWebView(address);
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
  return TRUE;
}

gboolean WebWallpaperRenderer::onDrawPausedFrame(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<WebWallpaperRenderer*>(data);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  const auto* frame = dynamic_cast<const CairoFrame*>(self->pausedFrame_.get());
  if (!frame) return TRUE;
  double width = 0, height = 0;
  frame->logicalSize(width, height);
  if (width <= 0 || height <= 0) return TRUE;
  // Stretched to fill in both directions, as the live page did.
  cairo_scale(cr, gtk_widget_get_allocated_width(widget) / width, gtk_widget_get_allocated_height(widget) / height);
  cairo_set_source_surface(cr, frame->surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  return TRUE;
}

gboolean WebWallpaperRenderer::onDrawContainer(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  return FALSE;  // the children draw on top
}

}  // namespace orvelle
