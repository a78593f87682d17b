// Events, media suspension and frame waits reach the page through the web
// process module, which runs them through functions it keeps for the document
// instead of a new script each time. Real renderers, real web processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/PageScript.h"
#include "Web/Linux/PageMessageSender.h"
#include "Web/Linux/WebWallpaperRenderer.h"
#include "Web/PageMessages.h"
#include "Web/PageScripts.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::LoopbackHttpServer;
using testing::ManualScheduler;
using testing::spinUntil;
using testing::TemporaryFolder;

// Runs real renderers against pages served by a loopback HTTP server and checks how events, media
// suspension and frame waits reach each page. Each fixture test gets a fresh SharedWebContext and
// a 640 × 480 GTK window with a WebWallpaperRenderer inside. load() serves a body at a new
// numbered path, so every load has a different address, and waits for it to finish. send() posts a
// user message through sendToPage and spins until the answer callback runs. The last test points
// ORVELLE_WEB_EXTENSIONS_DIR at an empty folder so no module loads, and checks that events still
// arrive as scripts.
constexpr double deadline = 30;

// Records every event as the page's listeners hear it.
const std::string listeningPage = R"(<!DOCTYPE html><html><body><script>
  window.heard = [];
  ['pause', 'resume', 'environment'].forEach(function (name) {
    orvelle.on(name, function (payload) { heard.push(name + ' ' + JSON.stringify(payload) + ' ' + orvelle.isPaused); });
  });
  window.frameCount = 0;
  (function frame() { frameCount++; requestAnimationFrame(frame); })();
</script></body></html>)";

// A renderer in a window, on a context of its own.
class PageMessageDeliveryTests : public ::testing::Test {
 protected:
  // The context is made before the renderer that is given it; the window shows the renderer's
  // container.
  void SetUp() override {
    context_ = std::make_unique<SharedWebContext>(folder_.file("data"), folder_.file("cache"));
    WallpaperEnvironment environment;
    environment.screenWidth = 640;
    environment.screenHeight = 480;
    environment.displayIdentifier = "TEST-DISPLAY";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
    renderer_ = std::make_unique<WebWallpaperRenderer>(*context_, environment, std::nullopt, scheduler_, launcher_);
    gtk_container_add(GTK_CONTAINER(window_), renderer_->container());
    gtk_widget_show_all(window_);
  }
  // The renderer goes first, then its window, then the context it was made on.
  void TearDown() override {
    renderer_.reset();
    gtk_widget_destroy(window_);
    context_.reset();
  }

  WebKitWebView* view() const { return renderer_->webView(); }
  std::string js(const std::string& script) const {
    return testing::evaluateInPage(view(), script, testing::ScriptResult::json, deadline);
  }
  // Loads `body` as a page of its own and waits until it has finished loading.
  bool load(const std::string& body) {
    // Paths run /1, /2 and so on, so a page never reuses the address of the one before.
    const auto path = "/" + std::to_string(++pages_);
    server_.setPage(path, body);
    renderer_->load(server_.address(path));
    // Finished means the renderer's core says so, the view is at the new address and the view is
    // no longer loading.
    return spinUntil([&] { return renderer_->core().hasFinishedLoadingContent() && uri() == server_.address(path) &&
                                  !webkit_web_view_is_loading(view()); }, deadline);
  }
  std::string uri() const {
    // The view may have no address yet; that gives an empty string.
    const char* value = webkit_web_view_get_uri(view());
    return value ? value : "";
  }
  // Sends a message straight to the module, as the renderer does, and waits for its answer.
  std::optional<PageMessageAnswer> send(WebKitUserMessage* message) {
    std::optional<PageMessageAnswer> answer;
    sendToPage(view(), message, nullptr, [&](PageMessageAnswer given) { answer = given; });
    // When no answer arrives before the deadline this returns empty, which fails any comparison
    // with an expected answer.
    spinUntil([&] { return answer.has_value(); }, deadline);
    return answer;
  }
  std::optional<PageMessageAnswer> sendEvent(const std::string& name, const std::string& payload) {
    return send(webkit_user_message_new(pageEventMessageName, g_variant_new("(ss)", name.c_str(), payload.c_str())));
  }

  TemporaryFolder folder_;
  CapturingLogSink log_;
  ManualScheduler scheduler_;
  testing::RecordingUrlOpener opener_;
  ExternalAddressLauncher launcher_{opener_, scheduler_};
  LoopbackHttpServer server_;
  std::unique_ptr<SharedWebContext> context_;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<WebWallpaperRenderer> renderer_;
  int pages_ = 0;
};

TEST_F(PageMessageDeliveryTests, QuickPausesAndResumesReachThePageInOrderWithTheirPayloads) {
  ASSERT_TRUE(load(listeningPage));
  // Three rounds of pause and resume make six events. The environment update and the final pause
  // bring the total to 8.
  for (int round = 0; round < 3; ++round) {
    renderer_->setPlaybackActive(false);
    renderer_->setPlaybackActive(true);
  }
  WallpaperEnvironment changed;
  changed.screenWidth = 1234;
  renderer_->updateEnvironment(changed);
  renderer_->setPlaybackActive(false);
  ASSERT_TRUE(spinUntil([&] { return js("heard.length") == "8"; }, deadline)) << js("heard");
  EXPECT_EQ(js("heard.slice(0, 6).join('|')"),
            R"("pause null true|resume null false|pause null true|resume null false|pause null true|resume null false")");
  // The environment payload is JSON of the new environment, so the changed width appears as
  // "screenWidth":1234.
  EXPECT_EQ(js("heard[6].indexOf('environment {') === 0 && heard[6].indexOf('\"screenWidth\":1234') > 0"), "true") << js("heard[6]");
  EXPECT_EQ(js("heard[7]"), R"("pause null true")");
  // The update also reaches the page's environment object, not just its listeners.
  EXPECT_EQ(js("orvelle.environment.screenWidth"), "1234");
}

TEST_F(PageMessageDeliveryTests, TheModuleAnswersEveryMessageItServesAndIgnoresMalformedOnes) {
  ASSERT_TRUE(load(listeningPage));
  EXPECT_EQ(sendEvent("pause", "null"), PageMessageAnswer::answered);
  EXPECT_EQ(js("heard"), R"(["pause null true"])");
  // Parameters of the wrong type, a payload that is not JSON: answered, and the page hears nothing it could misread.
  EXPECT_EQ(send(webkit_user_message_new(pageEventMessageName, g_variant_new_string("resume"))), PageMessageAnswer::answered);
  EXPECT_EQ(send(webkit_user_message_new(mediaSuspensionMessageName, g_variant_new_string("yes"))), PageMessageAnswer::answered);
  // A payload that is not JSON is answered too, but nothing is delivered: heard gains only the
  // resume sent earlier.
  EXPECT_EQ(sendEvent("resume", "{not json"), PageMessageAnswer::answered);
  EXPECT_EQ(js("heard"), R"(["pause null true","resume null false"])");
  // A message name the module does not serve is left unanswered.
  EXPECT_EQ(send(webkit_user_message_new("orvelle.no-such-message", nullptr)), PageMessageAnswer::unanswered);
  // Media suspension in a world of its own: nothing of it shows in the page's.
  EXPECT_EQ(send(webkit_user_message_new(mediaSuspensionMessageName, g_variant_new_boolean(TRUE))), PageMessageAnswer::answered);
  EXPECT_EQ(send(webkit_user_message_new(mediaSuspensionMessageName, g_variant_new_boolean(FALSE))), PageMessageAnswer::answered);
  // Neither the media control object nor the suspended media list is visible to the page's
  // scripts.
  EXPECT_EQ(js("typeof orvelleMediaControl + ' ' + typeof __suspendedMedia"), R"("undefined undefined")");
}

TEST_F(PageMessageDeliveryTests, AFrameWaitIsAnsweredOnlyOnceThePageDrawsAgain) {
  ASSERT_TRUE(load(listeningPage));
  for (int round = 0; round < 2; ++round) {
    // Hidden, the page draws no frames.
    gtk_widget_set_visible(GTK_WIDGET(view()), FALSE);
    ASSERT_TRUE(spinUntil([&] { return js("document.visibilityState") == R"("hidden")"; }, deadline));
    std::optional<PageMessageAnswer> answer;
    sendToPage(view(), webkit_user_message_new(framesDrawnMessageName, nullptr), nullptr,
               [&](PageMessageAnswer given) { answer = given; });
    // A script's answer comes after the message was served: still no frame, no answer.
    const auto framesWhileHidden = std::atoi(js("frameCount").c_str());
    EXPECT_FALSE(answer.has_value());
    gtk_widget_set_visible(GTK_WIDGET(view()), TRUE);
    // The answer arrives only after the view is shown again and draws.
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, deadline));
    EXPECT_EQ(answer, PageMessageAnswer::answered);
    // At least one frame was drawn before the answer came.
    EXPECT_GT(std::atoi(js("frameCount").c_str()), framesWhileHidden);
  }
  // The frame wait leaves no global behind in the page.
  EXPECT_EQ(js("typeof orvelleFrameWait"), R"("undefined")");
}

// A page may replace or break its own bridge: it gets from the module exactly
// what the delivery script gives it, and the wallpaper carries on.
TEST_F(PageMessageDeliveryTests, APageThatReplacedItsBridgeGetsWhatTheDeliveryScriptGivesIt) {
  struct Case {
    const char* name;
    const char* replacement;
  };
  const std::vector<Case> cases = {
      {"its own object", "window.orvelle = { __receive: function (n, p) { heard.push('own ' + n + ' ' + JSON.stringify(p)); } };"},
      {"a function with __receive", "window.orvelle = function () {}; orvelle.__receive = function (n) { heard.push('fn ' + n); };"},
      {"a number", "window.orvelle = 42;"},
      {"an object without __receive", "window.orvelle = {};"},
      {"a __receive that is not a function", "window.orvelle.__receive = 'x';"},
      {"a throwing __receive", "window.orvelle.__receive = function () { heard.push('threw'); throw new Error('broken'); };"},
      {"a throwing getter", "Object.defineProperty(window, 'orvelle', { get: function () { heard.push('got'); throw new Error('no'); } });"},
      {"none", "delete window.orvelle;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each replacement runs while the page loads, after heard is made.
    ASSERT_TRUE(load(std::string("<!DOCTYPE html><script>window.heard = [];") + c.replacement + "</script>"));
    // Clears anything the page recorded while loading, so only the two messages below count.
    js("window.heard = []; 1");
    ASSERT_EQ(sendEvent("pause", "null"), PageMessageAnswer::answered);
    ASSERT_EQ(sendEvent("environment", R"({"screenWidth":5})"), PageMessageAnswer::answered);
    const auto byModule = js("heard");
    js("window.heard = []; 1");
    js(eventDeliveryScript("pause", "null"));
    js(eventDeliveryScript("environment", R"({"screenWidth":5})"));
    // The module's effect on the page, whatever its bridge has become, must equal running the
    // delivery scripts directly.
    EXPECT_EQ(byModule, js("heard"));
    // The wallpaper carries on: paused behind its frame and back.
    renderer_->setPlaybackActive(false);
    EXPECT_TRUE(spinUntil([&] { return renderer_->isPausedFrameShown(); }, deadline));
    renderer_->setPlaybackActive(true);
    // Resuming takes the paused frame away at once, with no waiting.
    EXPECT_FALSE(renderer_->isPausedFrameShown());
    EXPECT_EQ(js("'alive'"), R"("alive")");
  }
}

// Without the module (a folder without it), events still arrive, as scripts.
TEST(PageMessageFallbackTests, WithoutTheModuleEventsStillReachThePageInOrder) {
  TemporaryFolder folder;
  g_mkdir_with_parents(folder.file("no-modules").c_str(), 0700);
  // Set before the context is made, so the renderer starts without the module.
  setenv("ORVELLE_WEB_EXTENSIONS_DIR", folder.file("no-modules").c_str(), 1);
  CapturingLogSink log;
  ManualScheduler scheduler;
  testing::RecordingUrlOpener opener;
  ExternalAddressLauncher launcher(opener, scheduler);
  LoopbackHttpServer server;
  auto context = std::make_unique<SharedWebContext>(folder.file("data"), folder.file("cache"));
  WallpaperEnvironment environment;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
  auto renderer = std::make_unique<WebWallpaperRenderer>(*context, environment, std::nullopt, scheduler, launcher);
  gtk_container_add(GTK_CONTAINER(window), renderer->container());
  gtk_widget_show_all(window);
  server.setPage("/", listeningPage);
  renderer->load(server.address("/"));
  const bool loaded = spinUntil([&] { return renderer->core().hasFinishedLoadingContent(); }, deadline);
  // Cleared before the assert, so a failed load cannot leave the variable set for later tests.
  unsetenv("ORVELLE_WEB_EXTENSIONS_DIR");
  ASSERT_TRUE(loaded);
  auto js = [&](const std::string& script) {
    return testing::evaluateInPage(renderer->webView(), script, testing::ScriptResult::json, deadline);
  };
  std::optional<PageMessageAnswer> answer;
  sendToPage(renderer->webView(), webkit_user_message_new(pageEventMessageName, g_variant_new("(ss)", "pause", "null")), nullptr,
             [&](PageMessageAnswer given) { answer = given; });
  ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, deadline));
  // With no module to serve it, the message is answered as unanswered and the page hears nothing
  // from it.
  EXPECT_EQ(answer, PageMessageAnswer::unanswered);
  EXPECT_EQ(js("heard"), "[]");
  for (int round = 0; round < 2; ++round) {
    renderer->setPlaybackActive(false);
    renderer->setPlaybackActive(true);
  }
  // Two rounds of pause and resume give four events, delivered as scripts in order.
  EXPECT_TRUE(spinUntil([&] { return js("heard.length") == "4"; }, deadline)) << js("heard");
  EXPECT_EQ(js("heard"), R"(["pause null true","resume null false","pause null true","resume null false"])");
  // The media scripts keep the module's control object; a page without media has none to suspend.
  EXPECT_EQ(js(suspendMediaScript()), "0");
  EXPECT_EQ(js(resumeMediaScript()), "0");
  // The media control object that the scripts rely on still offers suspend.
  EXPECT_EQ(js("typeof " + std::string(mediaControlGlobalName) + ".suspend"), R"("function")");
  renderer.reset();
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace orvelle
