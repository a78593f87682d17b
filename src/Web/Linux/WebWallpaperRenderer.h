#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Scheduler.h"
#include "Platform/GLibHandles.h"
#include "Web/Linux/SharedWebContext.h"
#include "Web/ExternalAddressLauncher.h"
#include "Web/WallpaperContentRendering.h"
#include "Web/WallpaperRendererCore.h"
#include "Web/WallpaperWebView.h"

namespace orvelle {

// One wallpaper page on WebKitGTK. The view is a GtkOverlay holding the web
// view and, above it, the paused-frame image; put it into the display's window
// and take it out again (or destroy this renderer) before destroying the window.
class WebWallpaperRenderer final : public WallpaperContentRendering, private WallpaperWebView {
 public:
  // `context`, `scheduler` and `launcher` must outlive the renderer.
  WebWallpaperRenderer(SharedWebContext& context, const WallpaperEnvironment& environment,
                       std::optional<std::string> fallbackAddress, Scheduler& scheduler, ExternalAddressLauncher& launcher);
  ~WebWallpaperRenderer() override;
  WebWallpaperRenderer(const WebWallpaperRenderer&) = delete;
  WebWallpaperRenderer& operator=(const WebWallpaperRenderer&) = delete;

  [[nodiscard]] PlatformView* view() const override;
  void load(const std::string& address) override;
  void loadWithCrossFade(const std::string& address) override;
  void reload() override;
  void setPlaybackActive(bool active) override;
  void setCovered(bool covered) override;
  void updateEnvironment(const WallpaperEnvironment& environment) override;
  // The completion always runs exactly once, with none when the renderer went
  // away before the snapshot arrived.
  void captureStillFrame(std::function<void(std::optional<StillImage>)> completion) override;
  // The web content and GPU processes of the shared context. The engine does
  // not say which process serves which view, so every renderer reports all of
  // them; callers take the union.
  [[nodiscard]] ProcessIdentifiers webProcessIdentifiers() const override;
  [[nodiscard]] bool failedToLoad() const override { return core_->failedToLoad(); }
  [[nodiscard]] Subscription observeLoadFailure(std::function<void()> action) override {
    return core_->observeLoadFailure(std::move(action));
  }

  [[nodiscard]] GtkWidget* container() const { return container_.get(); }
  [[nodiscard]] WebKitWebView* webView() const { return webView_.get(); }
  [[nodiscard]] bool isPausedFrameShown() const { return gtk_widget_get_visible(pausedFrameView_.get()); }
  [[nodiscard]] const WallpaperRendererCore& core() const { return *core_; }

  // The name of the script world that suspends and resumes media.
  static constexpr const char* mediaWorldName = "orvelle-media";
  // The script world that waits for the page's next frames.
  static constexpr const char* frameWorldName = "orvelle-frames";
  // The message handler through which the built-in media viewer says it
  // cannot show its video or picture.
  static constexpr const char* mediaFailedHandlerName = "orvelleMediaFailed";

 private:
  // WallpaperWebView
  void loadRequest(const std::string& address) override;
  void loadFile(const std::string& address, const std::string& readableFolder) override;
  void stopLoading() override;
  [[nodiscard]] bool isLoading() const override;
  void setPageScripts(const std::string& mainFrameScript, const std::string& allFramesScript) override;
  void evaluateInMainFrame(const std::string& script, std::function<void()> finished) override;
  void deliverPageEvent(const std::string& name, const std::string& payload, std::function<void()> finished) override;
  void takeSnapshot(std::function<void(WallpaperFramePtr)> completion) override;
  void setWebViewHidden(bool hidden) override;
  [[nodiscard]] bool isWebViewHidden() const override;
  void whenPageDrawn(std::function<void()> drawn) override;
  void showPausedFrame(WallpaperFramePtr frame) override;
  void hidePausedFrame() override;
  void fadeOutPausedFrame(Duration duration) override;
  void setAllMediaPlaybackSuspended(bool suspended) override;
  [[nodiscard]] std::optional<std::string> currentAddress() const override;

  // What the web process module does when it is not there to do it: a script each time.
  void setAllMediaPlaybackSuspendedByScript(bool suspended);
  void whenPageDrawnByScript(std::function<void()> drawn);

  // The viewer's address with its media served over loopback; any other address as it is.
  [[nodiscard]] std::string viewerAddressServingMedia(const std::string& address);

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  static void onSubFrameLink(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);
  static void onIsLoadingChanged(WebKitWebView* view, GParamSpec* property, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean onDrawPausedFrame(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean onFadeTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  // Ends a fade of the paused frame, which is drawn whole again.
  void stopFade();
  static gboolean onDrawContainer(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean onUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void onMediaFailed(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);

  GObjectPtr<WebKitUserContentManager> contentManager_;
  GObjectPtr<GtkWidget> container_;
  GObjectPtr<WebKitWebView> webView_;
  GObjectPtr<GtkWidget> pausedFrameView_;
  WallpaperFramePtr pausedFrame_;
  // A fade of the paused frame runs on the frame clock, only while it lasts.
  guint fadeTick_ = 0;
  gint64 fadeStartMicroseconds_ = 0;
  gint64 fadeDurationMicroseconds_ = 0;
  double pausedFrameOpacity_ = 1;
  SharedWebContext& context_;
  // Addresses of links just clicked that navigate a sub-frame, oldest first;
  // each is taken by the navigation decision it precedes.
  std::deque<std::string> subFrameLinks_;
  // The last load reported a failure; the FINISHED event that follows is not a finish.
  bool lastLoadFailed_ = false;
  std::unique_ptr<WallpaperRendererCore> core_;

  CancellableOwner cancellable_;
  Subscription compositingFollowed_;
  SignalConnection loadChanged_;
  SignalConnection loadFailed_;
  SignalConnection isLoadingChanged_;
  SignalConnection subFrameLink_;
  SignalConnection webProcessTerminated_;
  SignalConnection decidePolicy_;
  SignalConnection create_;
  SignalConnection scriptDialog_;
  SignalConnection drawPausedFrame_;
  SignalConnection drawContainer_;
  SignalConnection userMessage_;
  SignalConnection mediaFailed_;
};

}  // namespace orvelle
