#include "Web/Linux/WebWallpaperRenderer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/PageScript.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/WallpaperRendererWindow.h"
#include "Energy/Linux/WebProcessScanner.h"
#include "Web/PageScripts.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CapturingLogSink;
using testing::LoopbackHttpServer;
using testing::ManualScheduler;
using testing::skipOrFailWithoutEnvironment;
using testing::spinUntil;
using testing::TemporaryFolder;

// The engine would save downloads under the home folder: give this process one
// of its own, before anything reads it, so a test can see nothing was written.
const std::string privateHome = [] {
  char pattern[] = "/tmp/orvelle-renderer-home.XXXXXX";
  const char* made = mkdtemp(pattern);
  std::string home = made ? made : "/tmp";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DOWNLOAD_DIR", home.c_str(), 1);
  return home;
}();

// Every file under `folder`, recursively: the engine's own cache and sandbox
// files among them.
std::vector<std::string> filesUnder(const std::string& folder) {
  std::vector<std::string> found;
  GDir* directory = g_dir_open(folder.c_str(), 0, nullptr);
  if (!directory) return found;
  while (const char* name = g_dir_read_name(directory)) {
    const std::string path = folder + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
      for (auto& inner : filesUnder(path)) found.push_back(std::move(inner));
    } else {
      found.push_back(path);
    }
  }
  g_dir_close(directory);
  return found;
}

const std::string builtInAddress = "file://" + std::string(ORVELLE_SOURCE_RESOURCES_DIR) + "/BuiltInWallpaper.html";
constexpr double deadline = 30;

WallpaperEnvironment testEnvironment() {
  WallpaperEnvironment environment;
  environment.screenWidth = 800;
  environment.screenHeight = 600;
  environment.scaleFactor = 1;
  environment.displayIdentifier = "TEST-DISPLAY";
  environment.darkMode = true;
  environment.accentColor = "#12AB34";
  environment.applicationVersion = "1.0.0";
  return environment;
}

std::string evaluate(WebKitWebView* view, const std::string& script) {
  return testing::evaluateInPage(view, script, testing::ScriptResult::json, deadline);
}

// Counts the web view's load events as the page sees them.
class LoadCounter {
 public:
  explicit LoadCounter(WebKitWebView* view)
      : connection_(connectSignal(view, "load-changed", onLoadChanged, this)) {}
  int started = 0;
  int committed = 0;
  int finished = 0;

 private:
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<LoadCounter*>(data);
    if (event == WEBKIT_LOAD_STARTED) ++self->started;
    if (event == WEBKIT_LOAD_COMMITTED) ++self->committed;
    if (event == WEBKIT_LOAD_FINISHED) ++self->finished;
  }
  SignalConnection connection_;
};

std::optional<std::array<int, 3>> pixel(const StillImage& image, int x, int y) {
  const auto decoded = testing::DecodedImage::fromPng(image);
  if (!decoded) return std::nullopt;
  return decoded->rgb(x, y);
}

class WebWallpaperRendererTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TemporaryFolder;
    context_ = new SharedWebContext(folder_->file("data"), folder_->file("cache"));
    context_->setWebProcessFinder([] { return WebProcessScanner().webProcessesDescendingFrom(getpid()); });
  }
  static void TearDownTestSuite() {
    delete context_;
    delete folder_;
  }

  void SetUp() override {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    renderer_ = std::make_unique<WebWallpaperRenderer>(*context_, testEnvironment(), builtInAddress, scheduler_, launcher_);
    gtk_container_add(GTK_CONTAINER(window_), renderer_->container());
    gtk_widget_show_all(window_);
    loads_ = std::make_unique<LoadCounter>(renderer_->webView());
  }

  void TearDown() override {
    loads_.reset();
    renderer_.reset();
    gtk_widget_destroy(window_);
  }

  WebKitWebView* view() const { return renderer_->webView(); }
  std::string js(const std::string& script) const { return evaluate(view(), script); }

  bool waitForFinished(int count) {
    return spinUntil([&] { return loads_->finished >= count; }, deadline);
  }
  std::string uri() const {
    const char* value = webkit_web_view_get_uri(view());
    return value ? value : "";
  }
  std::optional<StillImage> capture() {
    bool done = false;
    std::optional<StillImage> image;
    renderer_->captureStillFrame([&](std::optional<StillImage> result) {
      image = std::move(result);
      done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done; }, deadline));
    return image;
  }
  // What happened, for failure messages.
  std::string story() const {
    std::string text = "at " + uri() + "; log:";
    for (const auto& record : log_.records) text += "\n  " + record.message;
    return text;
  }
  // Clicks the middle of the page element `selector` with a real pointer
  // event through the X server, as a person would.
  bool realClick(const std::string& selector) {
    const auto rect = nlohmann::json::parse(js("(function () { var r = document.querySelector('" + selector +
                                               "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"));
    gint viewX = 0, viewY = 0, originX = 0, originY = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(view()), window_, 0, 0, &viewX, &viewY);
    gdk_window_get_origin(gtk_widget_get_window(window_), &originX, &originY);
    const int x = originX + viewX + static_cast<int>(rect[0].get<double>());
    const int y = originY + viewY + static_cast<int>(rect[1].get<double>());
    // Other test processes share the display and put their windows at the same
    // place: raise ours and click while holding a lock they take too.
    const int lock = open("/tmp/orvelle-renderer-tests-click.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock >= 0) flock(lock, LOCK_EX);
    gdk_window_raise(gtk_widget_get_window(window_));
    gdk_display_sync(gdk_display_get_default());
    const std::string command = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1";
    gint status = -1;
    GError* error = nullptr;
    const bool ran = g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, &error);
    if (error) {
      ADD_FAILURE() << "xdotool: " << error->message;
      g_error_free(error);
    }
    if (lock >= 0) close(lock);  // releases the lock
    return ran && g_spawn_check_wait_status(status, nullptr);
  }
  // The newest pending timer with this delay, for checking and firing it.
  bool hasTimer(Duration delay, SchedulerClock clock) const {
    for (const auto& timer : scheduler_.pendingTimers()) {
      if (timer->interval == delay && timer->clock == clock && !timer->repeating) return true;
    }
    return false;
  }

  static TemporaryFolder* folder_;
  static SharedWebContext* context_;
  CapturingLogSink log_;
  ManualScheduler scheduler_;
  testing::RecordingUrlOpener opener_;
  ExternalAddressLauncher launcher_{opener_, scheduler_};
  LoopbackHttpServer server_;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<WebWallpaperRenderer> renderer_;
  std::unique_ptr<LoadCounter> loads_;
};

TemporaryFolder* WebWallpaperRendererTests::folder_ = nullptr;
SharedWebContext* WebWallpaperRendererTests::context_ = nullptr;

TEST_F(WebWallpaperRendererTests, TheBridgeIsThereBeforeThePagesOwnScripts) {
  server_.setPage("/", R"(<!DOCTYPE html><html><head><script>
    window.seen = {
      type: typeof window.orvelle,
      version: window.orvelle && window.orvelle.version,
      isPaused: window.orvelle && window.orvelle.isPaused,
      marked: document.documentElement.classList.contains('orvelle-app'),
      agent: navigator.userAgent,
      environment: window.orvelle && JSON.stringify(window.orvelle.environment)
    };
  </script></head><body></body></html>)");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  EXPECT_EQ(js("seen.type"), "\"object\"");
  EXPECT_EQ(js("seen.version"), "1");
  EXPECT_EQ(js("seen.isPaused"), "false");
  EXPECT_EQ(js("seen.marked"), "true");
  EXPECT_EQ(js("seen.agent.endsWith(' ' + " + std::string("'") + std::string(userAgentSuffix) + "')"), "true");
  EXPECT_EQ(js("seen.agent.indexOf('AppleWebKit') >= 0"), "true");
  EXPECT_EQ(js("seen.agent.indexOf('(X11; Linux') > 0"), "true");
  // The suffix's "Version/… Safari/…" is the only pair a page finds.
  EXPECT_EQ(js("seen.agent.split('Version/').length"), "2");
  EXPECT_EQ(js("seen.agent.split('Safari/').length"), "2");
  EXPECT_EQ(js("JSON.parse(seen.environment).accentColor"), "\"#12AB34\"");
  // The page holds the record the renderer was built with.
  EXPECT_EQ(nlohmann::json::parse(nlohmann::json::parse(js("seen.environment")).get<std::string>()),
            nlohmann::json::parse(testEnvironment().jsonText()));

  EXPECT_TRUE(context_->isSandboxEnabled() || g_strcmp0(g_getenv("ORVELLE_DISABLE_WEB_SANDBOX"), "1") == 0);
  const auto processes = renderer_->webProcessIdentifiers();
  ASSERT_FALSE(processes.empty());
  for (auto pid : processes) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_TRUE(WebProcessScanner::isWebProcessName(name)) << name;
  }
}

TEST_F(WebWallpaperRendererTests, EventsReachListenersAndDomEventsPastAThrowingListener) {
  server_.setPage("/", R"(<!DOCTYPE html><html><body><script>
    window.heard = [];
    orvelle.on('pause', function () { throw new Error('listener failure'); });
    orvelle.on('pause', function (payload) { heard.push('pause ' + payload + ' ' + orvelle.isPaused); });
    orvelle.on('resume', function (payload) { heard.push('resume ' + payload + ' ' + orvelle.isPaused); });
    orvelle.on('environment', function (payload) { heard.push('environment ' + typeof payload + ' ' + payload.screenWidth); });
    ['pause', 'resume', 'environment'].forEach(function (name) {
      window.addEventListener('orvelle:' + name, function (event) { heard.push('dom ' + name); });
    });
  </script></body></html>)");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));

  renderer_->setPlaybackActive(false);
  ASSERT_TRUE(spinUntil([&] { return js("heard.length") == "2"; }, deadline));
  EXPECT_EQ(js("heard"), R"(["pause null true","dom pause"])");

  renderer_->setPlaybackActive(true);
  auto environment = testEnvironment();
  environment.screenWidth = 1234;
  renderer_->updateEnvironment(environment);
  ASSERT_TRUE(spinUntil([&] { return js("heard.length") == "6"; }, deadline));
  EXPECT_EQ(js("heard"),
            R"(["pause null true","dom pause","resume null false","dom resume","environment object 1234","dom environment"])");
  EXPECT_EQ(js("orvelle.environment.screenWidth"), "1234");
}

TEST_F(WebWallpaperRendererTests, APageThatFinishesWhilePausedHearsPauseAndIsReloadedOnResume) {
  server_.setPage("/", R"(<!DOCTYPE html><html><body><script>
    window.heard = [];
    orvelle.on('pause', function () { heard.push('pause'); });
  </script></body></html>)");
  renderer_->load(server_.address("/"));
  renderer_->setPlaybackActive(false);  // before anything finished
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(view())));
  ASSERT_TRUE(waitForFinished(1));
  ASSERT_TRUE(spinUntil([&] { return js("heard.length") == "1"; }, deadline));
  EXPECT_EQ(js("orvelle.isPaused"), "true");

  renderer_->setPlaybackActive(true);
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_TRUE(log_.contains("page loaded while paused; reloading on resume"));
  EXPECT_EQ(server_.requestCount("/"), 2);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(view())));
  EXPECT_EQ(js("orvelle.isPaused"), "false");
}

TEST_F(WebWallpaperRendererTests, WhileNeitherThePageNorAFrozenFrameIsShownTheWallpaperIsBlack) {
  server_.setPage("/", "<!DOCTYPE html><style>html,body{background:rgb(0,0,255)}</style>");
  renderer_->load(server_.address("/"));
  renderer_->setPlaybackActive(false);  // before the page finished: nothing to freeze
  ASSERT_FALSE(gtk_widget_get_visible(GTK_WIDGET(view())));
  ASSERT_FALSE(renderer_->isPausedFrameShown());

  // What the renderer paints over a red canvas.
  GtkWidget* container = renderer_->container();
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_is_drawable(container); }, deadline));
  testing::settleDisplay();  // hiding the view queued a new layout
  const int width = gtk_widget_get_allocated_width(container);
  const int height = gtk_widget_get_allocated_height(container);
  ASSERT_GT(width, 20);
  ASSERT_GT(height, 20);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  gtk_widget_draw(container, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{width / 2, height / 2}, std::pair{width - 5, height - 5}}) {
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
    EXPECT_EQ(*pixel & 0xFFFFFFu, 0u) << "at " << x << "," << y;
  }
  cairo_surface_destroy(surface);
}

TEST_F(WebWallpaperRendererTests, AnUnreachableAddressShowsTheBuiltInPageUntilARetrySucceeds) {
  server_.setPage("/wall", "<!DOCTYPE html><title>wall</title><p>wall</p>");
  const auto address = server_.address("/wall");
  server_.goDown();
  renderer_->load(address);
  // WebKit reports the failed load as finished too; wait for the built-in page itself.
  ASSERT_TRUE(spinUntil([&] { return uri() == builtInAddress && loads_->finished >= 2; }, deadline));
  EXPECT_TRUE(renderer_->core().isShowingFallback());
  EXPECT_EQ(js("document.title"), "\"Orvelle\"");
  EXPECT_EQ(js("document.documentElement.classList.contains('orvelle-app')"), "true");
  EXPECT_TRUE(hasTimer(60s, SchedulerClock::continuous));
  EXPECT_EQ(log_.count("wallpaper failed to load, showing built-in wallpaper: " +
                       log_.records.back().message.substr(std::string("wallpaper failed to load, showing built-in wallpaper: ").size())),
            1);

  // Still offline: the retry fails, and the running built-in page is left alone.
  js("window.stillTheSameDocument = true");
  const int startedBefore = loads_->started;
  scheduler_.advance(60s);
  EXPECT_TRUE(log_.contains("retrying wallpaper address after load failure"));
  ASSERT_TRUE(spinUntil([&] {
    int failures = 0;
    for (const auto& record : log_.records) failures += record.message.rfind("wallpaper failed to load", 0) == 0;
    return failures == 2;
  }, deadline));
  spinUntil([] { return false; }, 0.5);  // let any stray load show itself
  EXPECT_EQ(loads_->started, startedBefore + 1) << "only the retry itself may load";
  EXPECT_EQ(js("window.stillTheSameDocument"), "true");
  EXPECT_TRUE(renderer_->core().isShowingFallback());
  EXPECT_TRUE(hasTimer(60s, SchedulerClock::continuous));

  // Back online: the next retry shows the address.
  ASSERT_TRUE(server_.goUp());
  const int finishedBefore = loads_->finished;
  scheduler_.advance(60s);
  ASSERT_TRUE(spinUntil([&] { return loads_->finished > finishedBefore && !renderer_->core().isShowingFallback(); }, deadline));
  ASSERT_TRUE(waitForFinished(finishedBefore + 1));
  EXPECT_EQ(uri(), address);
  EXPECT_EQ(js("document.title"), "\"wall\"");
}

TEST_F(WebWallpaperRendererTests, ATerminatedWebProcessIsReloadedAfterTwoSeconds) {
  server_.setPage("/", "<!DOCTYPE html><p>hello</p>");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  webkit_web_view_terminate_web_process(view());
  ASSERT_TRUE(spinUntil([&] { return renderer_->core().consecutiveCrashCount() == 1; }, deadline));
  EXPECT_TRUE(log_.contains("wallpaper web content process terminated; reloading in 2 s"));
  EXPECT_TRUE(hasTimer(2s, SchedulerClock::continuous));
  scheduler_.advance(2s);
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_EQ(js("document.body.textContent"), "\"hello\"");
  EXPECT_EQ(renderer_->core().consecutiveCrashCount(), 0);
}

TEST_F(WebWallpaperRendererTests, SixTerminationsInARowGiveUp) {
  // The page commits but never finishes (its image never arrives), so the
  // crash count is never reset in between.
  server_.setPage("/", R"(<!DOCTYPE html><p>slow</p><img src="/never.png">)");
  server_.setStalled("/never.png");
  renderer_->load(server_.address("/"));
  const int delays[] = {2, 4, 8, 16, 32};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(spinUntil([&] { return loads_->committed >= i + 1; }, deadline)) << i;
    webkit_web_view_terminate_web_process(view());
    ASSERT_TRUE(spinUntil([&] { return renderer_->core().consecutiveCrashCount() == i + 1; }, deadline)) << i;
    if (i < 5) {
      EXPECT_TRUE(hasTimer(std::chrono::seconds(delays[i]), SchedulerClock::continuous)) << i;
      scheduler_.advance(std::chrono::seconds(delays[i]));
    }
  }
  EXPECT_TRUE(log_.contains("wallpaper web content crashed 6 times in a row; giving up until the next manual reload"));
  EXPECT_EQ(log_.records.back().level, LogLevel::fault);
  EXPECT_FALSE(renderer_->core().hasPendingCrashReload());
  const int startedBefore = loads_->started;
  scheduler_.advance(1h);
  spinUntil([] { return false; }, 0.5);
  EXPECT_EQ(loads_->started, startedBefore);
  EXPECT_EQ(loads_->finished, 0);
}

// The web process killed outright (SIGKILL), again and again: while paused
// on a still frame, as soon as a reload has started in a new one, after a
// load committed, and with the dead one's reload pending. The renderer
// survives every one and ends in the bounded give-up.
// (A process killed before it has even reported itself to the engine makes
// the engine itself abort the program: see the end-to-end crash tests.)
TEST_F(WebWallpaperRendererTests, AWebProcessKilledAgainAndAgainAtAnyMomentEndsInTheGiveUp) {
  const auto contentProcesses = [] { return WebProcessScanner().webContentProcessesDescendingFrom(getpid()); };
  const auto killAll = [&] {
    int killed = 0;
    for (const auto process : contentProcesses()) killed += kill(process, SIGKILL) == 0 ? 1 : 0;
    return killed;
  };
  const auto crashes = [&] { return renderer_->core().consecutiveCrashCount(); };
  // Killed the moment the reload has started loading in its new process.
  const auto killOnceStarted = [&] {
    const int started = loads_->started;
    ASSERT_TRUE(spinUntil([&] { return loads_->started > started; }, deadline)) << story();
    ASSERT_GT(killAll(), 0);
  };
  const auto fireReload = [&](int seconds) {
    ASSERT_TRUE(hasTimer(std::chrono::seconds(seconds), SchedulerClock::continuous)) << seconds << " s\n" << story();
    scheduler_.advance(std::chrono::seconds(seconds));
  };
  // The first load finishes; every later one commits and never finishes (its
  // image never comes), so nothing resets the count in between.
  server_.setPage("/", R"(<!DOCTYPE html><body style="background:#2a6"><img src="/picture.png"></body>)");
  server_.setPage("/picture.png", "not really a picture", "image/png", "Cache-Control: no-store\r\n");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  server_.setStalled("/picture.png");

  // 1: paused, the still frame up.
  renderer_->setPlaybackActive(false);
  ASSERT_TRUE(spinUntil([&] { return renderer_->isPausedFrameShown(); }, deadline));
  ASSERT_GT(killAll(), 0);
  ASSERT_TRUE(spinUntil([&] { return crashes() == 1; }, deadline)) << story();
  // 2: the reload's new process killed as soon as the reload has started in it.
  ASSERT_NO_FATAL_FAILURE(fireReload(2));
  ASSERT_NO_FATAL_FAILURE(killOnceStarted());
  ASSERT_TRUE(spinUntil([&] { return crashes() == 2; }, deadline)) << story();
  // 3: playing again, killed once the reload has committed; then again at
  // once, while its reload is pending (nothing may be there to kill).
  renderer_->setPlaybackActive(true);
  const int committed = loads_->committed;
  ASSERT_NO_FATAL_FAILURE(fireReload(4));
  ASSERT_TRUE(spinUntil([&] { return loads_->committed > committed; }, deadline)) << story();
  ASSERT_GT(killAll(), 0);
  ASSERT_TRUE(spinUntil([&] { return crashes() == 3; }, deadline)) << story();
  killAll();
  spinUntil([] { return false; }, 0.5);
  // 4 and 5: killed as soon as the reload started, twice in a row, paused and playing.
  renderer_->setPlaybackActive(false);
  ASSERT_NO_FATAL_FAILURE(fireReload(8));
  ASSERT_NO_FATAL_FAILURE(killOnceStarted());
  ASSERT_TRUE(spinUntil([&] { return crashes() == 4; }, deadline)) << story();
  renderer_->setPlaybackActive(true);
  ASSERT_NO_FATAL_FAILURE(fireReload(16));
  ASSERT_NO_FATAL_FAILURE(killOnceStarted());
  ASSERT_TRUE(spinUntil([&] { return crashes() == 5; }, deadline)) << story();
  // 6: the last reload, killed after it committed: the renderer gives up.
  const int committedBefore = loads_->committed;
  ASSERT_NO_FATAL_FAILURE(fireReload(32));
  ASSERT_TRUE(spinUntil([&] { return loads_->committed > committedBefore; }, deadline)) << story();
  ASSERT_GT(killAll(), 0);
  ASSERT_TRUE(spinUntil([&] { return crashes() == 6; }, deadline)) << story();

  EXPECT_EQ(log_.count("wallpaper web content crashed 6 times in a row; giving up until the next manual reload"), 1) << story();
  EXPECT_FALSE(renderer_->core().hasPendingCrashReload());
  const int startedBefore = loads_->started;
  scheduler_.advance(1h);
  spinUntil([] { return false; }, 0.5);
  EXPECT_EQ(loads_->started, startedBefore) << "reloaded after giving up";
}

// Links as big blocks, so a real click cannot miss them.
const std::string linkStyle = "<style>a{display:block;width:300px;height:80px;margin:4px;background:#ccc}</style>";

TEST_F(WebWallpaperRendererTests, ScriptedClicksLaunchNothingButARealClickOpensTheBrowser) {
  const auto other = server_.address("/elsewhere", "localhost");
  // The page clicks its own links, over and over, from its own script (a
  // script this test ran would count as the person's: the engine runs it as one).
  server_.setPage("/", "<!DOCTYPE html>" + linkStyle + "<a id=other href='" + other + "'>other</a>"
                       "<a id=unknown href='x-unknown:payload'>unknown</a><a id=own href='orvelle:open'>own</a>"
                       "<a id=mail href='mailto:someone@example.com'>mail</a>"
                       "<a id=blank target=_blank href='/popup'>popup</a><a id=same href='/next'>same</a><script>"
                       "window.rounds = 0; var timer = setInterval(function () {"
                       " ['other', 'unknown', 'own', 'mail', 'blank'].forEach(function (id) { document.getElementById(id).click(); });"
                       " window.open('" + other + "'); if (++rounds == 5) clearInterval(timer); }, 50);</script>");
  server_.setPage("/next", "<!DOCTYPE html><title>next</title>");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  ASSERT_TRUE(spinUntil([&] { return js("rounds") == "5"; }, deadline));
  spinUntil([] { return false; }, 1.0);  // let any launch show itself
  EXPECT_TRUE(opener_.opened.empty()) << opener_.opened.front();
  EXPECT_EQ(uri(), server_.address("/"));
  EXPECT_EQ(server_.requestCount("/elsewhere"), 0);
  EXPECT_EQ(server_.requestCount("/popup"), 0);
  EXPECT_TRUE(log_.contains("refused to open " + other + " outside the wallpaper: the page asked without a click"));

  // The person's own clicks: a web address leaves, an unknown scheme does not.
  ASSERT_TRUE(realClick("#unknown"));
  ASSERT_TRUE(realClick("#other"));
  ASSERT_TRUE(spinUntil([&] { return !opener_.opened.empty(); }, deadline));
  spinUntil([] { return false; }, 0.5);
  EXPECT_EQ(opener_.opened, (std::vector<std::string>{other}));
  EXPECT_EQ(uri(), server_.address("/"));

  // A clicked link to the same host stays in the wallpaper.
  ASSERT_TRUE(realClick("#same"));
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_EQ(uri(), server_.address("/next"));
  EXPECT_EQ(opener_.opened.size(), 1u);
  EXPECT_FALSE(renderer_->core().isShowingFallback());
}

TEST_F(WebWallpaperRendererTests, AClickedLinkToAnotherHostInsideAFrameNavigatesTheFrame) {
  // The wallpaper is on 127.0.0.1; the frame and its link are on localhost.
  const auto frame = server_.address("/frame", "localhost");
  const auto next = server_.address("/frame-next", "localhost");
  server_.setPage("/", "<!DOCTYPE html><style>body{margin:0}iframe{border:0;width:400px;height:300px}</style>"
                       "<iframe id=inner src='" + frame + "'></iframe>");
  server_.setPage("/frame", "<!DOCTYPE html><style>body{margin:0}a{display:block;width:400px;height:300px}</style>"
                            "<a href='" + next + "'>next</a>");
  server_.setPage("/frame-next", "<!DOCTYPE html><title>next</title>");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  ASSERT_TRUE(spinUntil([&] { return server_.requestCount("/frame") == 1; }, deadline));
  spinUntil([] { return false; }, 0.5);  // the frame has laid out

  ASSERT_TRUE(realClick("#inner"));
  ASSERT_TRUE(spinUntil([&] { return server_.requestCount("/frame-next") == 1; }, deadline)) << story();
  spinUntil([] { return false; }, 0.5);
  EXPECT_TRUE(opener_.opened.empty()) << opener_.opened.front();
  EXPECT_EQ(uri(), server_.address("/"));
}

// Scripts may navigate a frame to another host, as in any browser: the frame
// stays inside the wallpaper. The top frame never leaves.
TEST_F(WebWallpaperRendererTests, ScriptedLinksThatNavigateAFrameToAnotherHostStayInTheWallpaper) {
  const auto other = [&](const std::string& path) { return server_.address(path, "localhost"); };
  server_.setPage("/", "<!DOCTYPE html><iframe name=side src='" + other("/frame") + "'></iframe>"
                       "<iframe name=named src='about:blank'></iframe>"
                       "<a id=into target=named href='" + other("/named-next") + "'>into</a>"
                       "<script>window.addEventListener('load', function () { document.getElementById('into').click(); });</script>");
  // The frame follows its own link, then one that would take the whole wallpaper away.
  server_.setPage("/frame", "<!DOCTYPE html><a id=next href='" + other("/frame-next") + "'>next</a>"
                            "<a id=away target=_top href='" + other("/away") + "'>away</a>"
                            "<script>window.addEventListener('load', function () {"
                            " document.getElementById('next').click(); document.getElementById('away').click(); });</script>");
  server_.setPage("/frame-next", "<!DOCTYPE html><title>next</title>");
  server_.setPage("/named-next", "<!DOCTYPE html><title>named</title>");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  ASSERT_TRUE(spinUntil([&] { return server_.requestCount("/frame-next") == 1 && server_.requestCount("/named-next") == 1; }, deadline))
      << story();
  spinUntil([] { return false; }, 0.5);
  EXPECT_EQ(uri(), server_.address("/"));
  EXPECT_EQ(server_.requestCount("/away"), 0);
  EXPECT_TRUE(opener_.opened.empty()) << opener_.opened.front();
  EXPECT_FALSE(log_.contains("refused to open " + other("/frame-next") + " outside the wallpaper: the page asked without a click")) << story();
  EXPECT_FALSE(log_.contains("refused to open " + other("/named-next") + " outside the wallpaper: the page asked without a click")) << story();
}

TEST_F(WebWallpaperRendererTests, APagesEventListenersCannotPassForThePersonsClick) {
  const auto other = server_.address("/elsewhere", "localhost");
  server_.setPage("/", "<!DOCTYPE html>" + linkStyle + "<a id=other href='" + other + "'>other</a><script>"
                       "window.heard = 0; function escape() { heard++; document.getElementById('other').click();"
                       " window.open('" + other + "'); setTimeout(function () { document.getElementById('other').click(); }, 200); }"
                       "orvelle.on('environment', escape); orvelle.on('pause', escape);"
                       "window.addEventListener('orvelle:resume', escape);</script>");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  auto changed = testEnvironment();
  changed.onBattery = true;
  renderer_->updateEnvironment(changed);
  renderer_->setPlaybackActive(false);
  renderer_->setPlaybackActive(true);
  ASSERT_TRUE(spinUntil([&] { return js("heard") == "3"; }, deadline));
  spinUntil([] { return false; }, 1.0);  // the timers the listeners set have fired
  EXPECT_TRUE(opener_.opened.empty()) << opener_.opened.front();
  EXPECT_EQ(uri(), server_.address("/"));
}

TEST_F(WebWallpaperRendererTests, ACancelledReloadLeavesThePageInPlace) {
  server_.setPage("/", "<!DOCTYPE html><p>page</p>");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  js("window.stillTheSameDocument = true");

  // The reload hangs and is then cancelled, with nothing loading after it.
  server_.setStalled("/");
  renderer_->reload();
  ASSERT_TRUE(spinUntil([&] { return server_.requestCount("/") == 2; }, deadline));
  webkit_web_view_stop_loading(view());
  ASSERT_TRUE(spinUntil([&] { return !webkit_web_view_is_loading(view()) && !renderer_->core().hasPendingLoadTimeout(); }, deadline))
      << story();

  scheduler_.advance(61s);
  spinUntil([] { return false; }, 0.5);
  EXPECT_FALSE(log_.contains("wallpaper failed to load, showing built-in wallpaper: The request timed out."));
  EXPECT_FALSE(renderer_->core().isShowingFallback());
  EXPECT_EQ(uri(), server_.address("/"));
  EXPECT_EQ(js("window.stillTheSameDocument"), "true");
  EXPECT_EQ(log_.count("wallpaper load was cancelled before it showed anything; the page on screen stays: " + server_.address("/")), 1)
      << story();
}

TEST_F(WebWallpaperRendererTests, EveryLoadStartsWithTheCurrentEnvironment) {
  server_.setPage("/", R"(<!DOCTYPE html><html><head><script>
    window.firstSeen = JSON.stringify(window.orvelle && window.orvelle.environment);
  </script></head><body></body></html>)");
  // The record changed after the renderer was built, before anything loaded.
  auto second = testEnvironment();
  second.darkMode = false;
  second.onBattery = true;
  renderer_->updateEnvironment(second);
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  EXPECT_EQ(nlohmann::json::parse(nlohmann::json::parse(js("firstSeen")).get<std::string>()), nlohmann::json::parse(second.jsonText()));

  // And again: a reload starts with the newest one.
  auto third = second;
  third.accentColor = "#8000FF";
  renderer_->updateEnvironment(third);
  renderer_->reload();
  ASSERT_TRUE(waitForFinished(2));
  EXPECT_EQ(nlohmann::json::parse(nlohmann::json::parse(js("firstSeen")).get<std::string>()), nlohmann::json::parse(third.jsonText()));
  EXPECT_EQ(js("orvelle.environment.accentColor"), "\"#8000FF\"");
}

TEST_F(WebWallpaperRendererTests, DownloadsAreRefusedAndWriteNothing) {
  const std::string payload(4 << 20, 'x');
  server_.setPage("/payload.bin", payload, "application/octet-stream",
                  "Content-Disposition: attachment; filename=\"payload.bin\"\r\n");
  server_.setPage("/archive.zip", payload, "application/zip");
  server_.setPage("/data.txt", payload, "text/plain");
  server_.setPage("/", "<!DOCTYPE html>" + linkStyle + "<a id=save download href='/data.txt'>save</a>"
                       "<iframe src='/payload.bin'></iframe>");

  // The address itself is a download: refused, and the built-in page stands in.
  renderer_->load(server_.address("/payload.bin"));
  ASSERT_TRUE(spinUntil([&] { return uri() == builtInAddress && renderer_->core().isShowingFallback(); }, deadline));
  EXPECT_TRUE(log_.contains("refused a download, a wallpaper only shows pages: " + server_.address("/payload.bin")));
  renderer_->load(server_.address("/archive.zip"));
  ASSERT_TRUE(spinUntil([&] { return log_.contains("refused a download, a wallpaper only shows pages: " + server_.address("/archive.zip")); },
                        deadline));
  ASSERT_TRUE(spinUntil([&] { return renderer_->core().isShowingFallback() && !webkit_web_view_is_loading(view()); }, deadline)) << story();

  // A page that asks for downloads, from a frame and from a link.
  const int finishedBefore = loads_->finished;
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(spinUntil([&] { return loads_->finished > finishedBefore && uri() == server_.address("/"); }, deadline)) << story();
  ASSERT_TRUE(realClick("#save"));
  js("document.getElementById('save').click()");
  ASSERT_TRUE(spinUntil([&] { return log_.contains("refused a download, a wallpaper only shows pages: " + server_.address("/data.txt")); },
                        deadline));
  spinUntil([] { return false; }, 1.0);  // a download that got through would be writing by now
  // A download is saved under the name the server suggests or the address
  // ends with (with ".wkdownload" while it is written); the engine's own
  // files may sit beside it.
  std::vector<std::string> downloaded;
  for (const auto& path : filesUnder(privateHome)) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const auto startsWith = [&](const char* start) { return name.rfind(start, 0) == 0; };
    if (startsWith("payload") || startsWith("archive") || startsWith("data.txt") || startsWith("data (") ||
        name.find(".wkdownload") != std::string::npos) {
      downloaded.push_back(path);
    }
  }
  EXPECT_EQ(downloaded, std::vector<std::string>{});
  EXPECT_EQ(uri(), server_.address("/"));
}

TEST_F(WebWallpaperRendererTests, EveryFailedLoadIsLoggedAndShowsTheBuiltInPage) {
  struct Case {
    const char* name;
    std::string address;
  };
  const Case cases[] = {
      {"a port the engine blocks", "http://127.0.0.1:1/"},
      {"nothing listening", "http://127.0.0.1:9/"},
      {"an unknown host", "http://orvelle-test.invalid/"},
  };
  for (const auto& c : cases) {
    renderer_->load(server_.address("/missing"));  // something else first, so each case switches
    ASSERT_TRUE(spinUntil([&] { return uri() == server_.address("/missing") && !webkit_web_view_is_loading(view()); }, deadline)) << c.name;
    log_.clear();
    renderer_->load(c.address);
    ASSERT_TRUE(spinUntil([&] { return renderer_->core().isShowingFallback() && uri() == builtInAddress; }, deadline)) << c.name << story();
    bool logged = false;
    for (const auto& record : log_.records) logged |= record.message.rfind("wallpaper failed to load, showing built-in wallpaper: ", 0) == 0;
    EXPECT_TRUE(logged) << c.name;
  }
}

TEST_F(WebWallpaperRendererTests, AnHttpErrorPageIsShownWithALogLine) {
  renderer_->load(server_.address("/missing"));
  ASSERT_TRUE(waitForFinished(1));
  EXPECT_TRUE(log_.contains("wallpaper page answered with HTTP status 404; showing the page the server sent"));
  EXPECT_EQ(js("document.body.textContent"), "\"not found\"");
}

bool processExists(std::int32_t pid) {
  // A zombie has no "Cpu" lines left to burn but still has a folder; it counts as gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST_F(WebWallpaperRendererTests, ABusyPagesProcessEndsWithItsRenderer) {
  server_.setPage("/", "<!DOCTYPE html><script>setTimeout(function () { for (;;) {} }, 300);</script>");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  const auto processes = renderer_->webProcessIdentifiers();
  ASSERT_FALSE(processes.empty());
  spinUntil([] { return false; }, 0.5);  // the page is spinning now

  loads_.reset();
  renderer_.reset();
  // Without being ended, a spinning process never gets to notice it is unused.
  EXPECT_TRUE(spinUntil([&] {
    for (auto pid : processes) {
      if (processExists(pid)) return false;
    }
    return true;
  }, 10));
}

TEST_F(WebWallpaperRendererTests, APageThatTakesTooMuchMemoryIsEndedAndRecovered) {
  TemporaryFolder folder;
  SharedWebContext smallContext(folder.file("data"), folder.file("cache"), WebProcessMemoryLimits{200, 1});
  WebWallpaperRenderer greedy(smallContext, testEnvironment(), builtInAddress, scheduler_, launcher_);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), greedy.container());
  gtk_widget_show_all(window);
  server_.setPage("/greedy", "<!DOCTYPE html><script>var hoard = [];"
                             "setInterval(function () { var block = new Uint8Array(32 << 20); block.fill(1); hoard.push(block); }, 100);"
                             "</script>");
  greedy.load(server_.address("/greedy"));
  EXPECT_TRUE(spinUntil([&] { return log_.contains("wallpaper web content process went over its memory limit and was ended"); }, 120))
      << story();
  EXPECT_TRUE(log_.contains("wallpaper web content process terminated; reloading in 2 s"));
  EXPECT_TRUE(greedy.core().hasPendingCrashReload());
  gtk_widget_destroy(window);
}

TEST_F(WebWallpaperRendererTests, AlertAndConfirmReturnAtOnce) {
  server_.setPage("/", "<!DOCTYPE html><p>dialogs</p>");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  EXPECT_EQ(js("alert('hello'); confirm('sure?')"), "false");
}

TEST_F(WebWallpaperRendererTests, StillFramesAreLiveWhilePlayingAndFrozenWhilePaused) {
  server_.setPage("/", "<!DOCTYPE html><style>html,body{margin:0;height:100%;background:rgb(0,0,255)}</style>");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  spinUntil([] { return false; }, 0.3);  // first paint

  auto live = capture();
  ASSERT_TRUE(live && !live->isEmpty());
  EXPECT_EQ(live->width, gtk_widget_get_allocated_width(GTK_WIDGET(view())));
  EXPECT_EQ(live->height, gtk_widget_get_allocated_height(GTK_WIDGET(view())));
  EXPECT_EQ(pixel(*live, 10, 10), (std::array<int, 3>{0, 0, 255}));

  renderer_->setPlaybackActive(false);
  ASSERT_TRUE(spinUntil([&] { return renderer_->isPausedFrameShown(); }, deadline));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(view())));
  js("document.body.style.background = 'rgb(255,0,0)'");
  auto frozen = capture();
  ASSERT_TRUE(frozen && !frozen->isEmpty());
  EXPECT_EQ(pixel(*frozen, 10, 10), (std::array<int, 3>{0, 0, 255}));

  renderer_->setPlaybackActive(true);
  EXPECT_FALSE(renderer_->isPausedFrameShown());
  spinUntil([] { return false; }, 0.3);
  auto after = capture();
  ASSERT_TRUE(after);
  EXPECT_EQ(pixel(*after, 10, 10), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(WebWallpaperRendererTests, MediaIsMutedAndSuspendedWhilePaused) {
  // One second of a quiet tone as a WAV data address, built in the page.
  server_.setPage("/", R"(<!DOCTYPE html><body><script>
    function wav() {
      var rate = 8000, samples = rate, bytes = new Uint8Array(44 + samples);
      var view = new DataView(bytes.buffer);
      function text(offset, value) { for (var i = 0; i < value.length; i++) bytes[offset + i] = value.charCodeAt(i); }
      text(0, 'RIFF'); view.setUint32(4, 36 + samples, true); text(8, 'WAVEfmt ');
      view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
      view.setUint32(24, rate, true); view.setUint32(28, rate, true); view.setUint16(32, 1, true);
      view.setUint16(34, 8, true); text(36, 'data'); view.setUint32(40, samples, true);
      for (var i = 0; i < samples; i++) bytes[44 + i] = 128 + Math.round(20 * Math.sin(i / 4));
      var binary = ''; bytes.forEach(function (b) { binary += String.fromCharCode(b); });
      return 'data:audio/wav;base64,' + btoa(binary);
    }
    window.audio = new Audio(wav());
    audio.loop = true;
    audio.volume = 1;
    window.mutedBeforePlay = audio.muted;
    window.playResult = 'pending';
    audio.play().then(function () { playResult = 'playing'; }, function (error) { playResult = 'refused: ' + error.name; });
  </script></body></html>)");
  renderer_->load(server_.address("/"));
  ASSERT_TRUE(waitForFinished(1));
  EXPECT_EQ(js("mutedBeforePlay"), "false");
  EXPECT_EQ(js("audio.muted"), "true");
  EXPECT_EQ(js("audio.volume"), "0");

  // Playback needs a working media backend; without one the rest cannot be shown.
  if (!spinUntil([&] { return js("playResult") != "\"pending\""; }, 10) || js("playResult") != "\"playing\"") {
    return skipOrFailWithoutEnvironment("audio cannot play here: " + js("playResult"));
  }
  renderer_->setPlaybackActive(false);
  ASSERT_TRUE(spinUntil([&] { return js("audio.paused") == "true"; }, deadline));
  EXPECT_TRUE(webkit_web_view_get_is_muted(view()));
  renderer_->setPlaybackActive(true);
  ASSERT_TRUE(spinUntil([&] { return js("audio.paused") == "false"; }, deadline));
  EXPECT_FALSE(webkit_web_view_get_is_muted(view()));
}

TEST_F(WebWallpaperRendererTests, TheBuiltInPageStopsOnPauseAndFollowsTheEnvironment) {
  renderer_->load(builtInAddress);
  ASSERT_TRUE(waitForFinished(1));
  // A digest of the scene's pixels; it changes while the scene moves.
  const std::string digest =
      "(function () { var c = document.getElementById('scene');"
      " var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, h = 0;"
      " for (var i = 0; i < d.length; i++) { h = (h * 31 + d[i]) | 0; } return h; })()";
  const auto first = js(digest);
  ASSERT_TRUE(spinUntil([&] { return js(digest) != first; }, deadline)) << "the scene does not move";

  js("orvelle.__receive('pause', null)");
  spinUntil([] { return false; }, 0.3);  // a frame already asked for may still land
  const auto paused = js(digest);
  spinUntil([] { return false; }, 1.0);
  EXPECT_EQ(js(digest), paused) << "the scene kept drawing while paused";

  js("orvelle.__receive('resume', null)");
  EXPECT_TRUE(spinUntil([&] { return js(digest) != paused; }, deadline));

  EXPECT_EQ(js("document.documentElement.classList.contains('light')"), "false");
  auto environment = testEnvironment();
  environment.darkMode = false;
  renderer_->updateEnvironment(environment);
  EXPECT_TRUE(spinUntil([&] { return js("document.documentElement.classList.contains('light')") == "true"; }, deadline));
}

// The built-in page picks its frame rate from what its frames cost: full rate
// where the display paces frames, a small share of the processor where each
// frame is expensive. The rule is fed costs directly; no clock is involved.
TEST_F(WebWallpaperRendererTests, TheBuiltInPageChoosesItsFrameRateFromWhatAFrameCosts) {
  renderer_->load(builtInAddress);
  ASSERT_TRUE(waitForFinished(1));
  struct Case {
    const char* what;
    const char* costsMs;
    int cores;
    double expected;
  };
  const Case cases[] = {
      {"nothing measured yet: the lowest rate", "[]", 2, 0.2},
      {"a 60 Hz display paces the frames: full rate", "[16.6, 16.7, 16.8, 16.7]", 8, 6},
      {"one slow frame among paced ones changes nothing", "[16.7, 16.7, 400, 16.7, 16.6]", 2, 6},
      {"software rendering, one core: 4 % of it", "[64, 66, 65]", 1, 40.0 / 65},
      {"software rendering spread over two cores", "[65, 65, 65]", 2, 40.0 / 130},
      {"a frame of several seconds: the lowest rate, never zero", "[5000]", 1, 0.2},
      {"garbage is ignored", "[null, -3, 65, \"x\"]", 1, 40.0 / 65},
      {"an unknown core count counts as one", "[65]", 0, 40.0 / 65},
  };
  for (const auto& c : cases) {
    const auto result = js(std::string("orvelleScene.chooseFramesPerSecond(") + c.costsMs + ", " + std::to_string(c.cores) + ")");
    EXPECT_NEAR(std::stod(result), c.expected, 1e-6) << c.what;
  }
  // Wherever the rate is set by cost, the frames it buys stay within the share.
  for (double cost = 25; cost <= 400; cost *= 1.3) {
    for (int cores : {1, 2, 4}) {
      const double rate = std::stod(js("orvelleScene.chooseFramesPerSecond([" + std::to_string(cost) + "], " +
                                       std::to_string(cores) + ")"));
      EXPECT_LE(rate, 6);
      if (rate > 0.2) {
        EXPECT_LE(rate * cost * cores / 1000, 0.0401) << cost << " ms on " << cores << " cores";
      }
    }
  }
  // The scene slows with the rate so each step stays small, and runs at full speed from 2 frames a second.
  EXPECT_NEAR(std::stod(js("orvelleScene.sceneSpeed(0.5)")), 0.25, 1e-9);
  EXPECT_EQ(js("orvelleScene.sceneSpeed(6)"), "1");

  // Live: the page measures its own frames here and settles on a rate in range.
  ASSERT_TRUE(spinUntil([&] { return js("orvelleScene.state().frameCostsMs.length") != "0"; }, deadline))
      << "the page measured no frame";
  const double live = std::stod(js("orvelleScene.state().framesPerSecond"));
  EXPECT_GE(live, 0.2);
  EXPECT_LE(live, 6);
}

}  // namespace
}  // namespace orvelle
