#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Energy/Linux/LinuxProcessAccounting.h"
#include "Energy/Linux/WebProcessScanner.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/PageScript.h"
#include "Energy/Linux/SignalProcessFreezing.h"
#include "Web/Linux/WebWallpaperRenderer.h"
#include "Energy/PausedPageFreezer.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CapturingLogSink;
using testing::LoopbackHttpServer;
using testing::ManualScheduler;
using testing::spinUntil;
using testing::TemporaryFolder;

constexpr double deadline = 60;

// A page that ignores "pause": a Worker busy 4 ms of every 50 ms that reports
// each round, a main-thread interval and animation frames that repaint the page
// in a new colour, and a list of every event the wallpaper delivered.
const char* hostilePage = R"(<!DOCTYPE html><html><body style="margin:0;background:#345">
<script>
window.heard = [];
['pause', 'resume', 'environment'].forEach(function (name) {
  window.orvelle.on(name, function () { window.heard.push(name); });
});
window.rounds = 0;
var source = 'setInterval(function () { var end = performance.now() + 4; while (performance.now() < end) {} postMessage(1); }, 50);';
var worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
worker.onmessage = function () { window.rounds++; };
var hue = 0;
function paint() { hue = (hue + 7) % 360; document.body.style.background = 'hsl(' + hue + ', 70%, 45%)'; }
setInterval(paint, 30);
(function frame() { paint(); requestAnimationFrame(frame); })();
</script></body></html>)";

// The state letter of /proc/PID/stat ('T' stopped), or 0 when the process is gone.
char processState(ProcessIdentifier process) {
  std::ifstream file("/proc/" + std::to_string(process) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  return text[close + 2];
}

std::string evaluate(WebKitWebView* view, const std::string& script) {
  return testing::evaluateInPage(view, script, testing::ScriptResult::text, deadline);
}

// The widgets as the toolkit draws them (the paused frame over the hidden web
// view), whatever other windows cover the screen.
std::vector<unsigned char> drawnPixels(GtkWidget* widget) {
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> pixels(data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * height);
  cairo_surface_destroy(surface);
  return pixels;
}

class PausedPageFreezingTests : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.setSettledPages(&freezer_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
    renderer_ = std::make_unique<WebWallpaperRenderer>(context_, WallpaperEnvironment{}, std::nullopt, scheduler_, launcher_);
    gtk_container_add(GTK_CONTAINER(window_), renderer_->container());
    gtk_widget_show_all(window_);
    server_.setPage("/", hostilePage);
    renderer_->load(server_.address("/"));
    ASSERT_TRUE(spinUntil([&] { return renderer_->core().hasFinishedLoadingContent(); }, deadline));
    ASSERT_TRUE(spinUntil([&] { return std::stoi("0" + js("String(window.rounds)")) > 5; }, deadline)) << "the Worker never ran";
  }

  void TearDown() override {
    renderer_.reset();
    if (window_) gtk_widget_destroy(window_);
  }

  std::string js(const std::string& script) const { return evaluate(renderer_->webView(), script); }

  // Runs the main loop, moving the freezer's clock one sample on for every
  // sample interval of real time: the page's processor time is real.
  bool runUntil(const std::function<bool()>& done) {
    gint64 lastSample = g_get_monotonic_time();
    return spinUntil(
        [&] {
          const gint64 now = g_get_monotonic_time();
          if (now - lastSample >= std::chrono::duration_cast<std::chrono::microseconds>(sampleInterval).count()) {
            lastSample = now;
            freezerScheduler_.advance(sampleInterval);
          }
          return done();
        },
        deadline);
  }

  bool pauseUntilStopped() {
    renderer_->setPlaybackActive(false);
    if (!spinUntil([&] { return renderer_->isPausedFrameShown(); }, deadline)) return false;
    // Laid out as the person sees it from now on.
    gtk_container_check_resize(GTK_CONTAINER(window_));
    pausedPixels_ = drawnPixels(renderer_->container());
    return runUntil([&] {
      const auto frozen = freezer_.frozenProcesses();
      return !frozen.empty() && std::all_of(frozen.begin(), frozen.end(), [](auto process) { return processState(process) == 'T'; });
    });
  }

  static constexpr Duration sampleInterval = std::chrono::milliseconds(250);

  CapturingLogSink log_;
  TemporaryFolder folder_;
  ManualScheduler scheduler_;
  ManualScheduler freezerScheduler_;
  LinuxProcessAccounting accounting_;
  SignalProcessFreezing freezing_;
  PausedPageFreezer freezer_{freezerScheduler_, accounting_, [] { return WebProcessScanner().webContentProcessesDescendingFrom(getpid()); },
                             freezing_, PausedPageFreezer::Settings{sampleInterval, 4, 1.0}};
  SharedWebContext context_{folder_.file("data"), folder_.file("cache")};
  testing::RecordingUrlOpener opener_;
  ExternalAddressLauncher launcher_{opener_, scheduler_};
  LoopbackHttpServer server_;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<WebWallpaperRenderer> renderer_;
  std::vector<unsigned char> pausedPixels_;
};

TEST_F(PausedPageFreezingTests, APausedPageThatKeepsWorkingIsStoppedAndRunsAgainOnResumeHearingOnlyPauseAndResume) {
  ASSERT_TRUE(pauseUntilStopped()) << "the busy page's process was never stopped";
  const auto frozen = freezer_.frozenProcesses();
  // Stopped, the display shows the same still frame as when the pause began.
  gtk_container_check_resize(GTK_CONTAINER(window_));
  const auto stoppedPixels = drawnPixels(renderer_->container());
  EXPECT_TRUE(stoppedPixels == pausedPixels_) << "the display changed while the page was stopped";
  // The page's colour, not an empty black view.
  EXPECT_TRUE(std::any_of(stoppedPixels.begin(), stoppedPixels.end(), [](unsigned char byte) { return byte != 0 && byte != 255; }));
  EXPECT_TRUE(renderer_->isPausedFrameShown());
  const auto messages = log_.messages();
  for (const auto process : frozen) {
    const std::string stopped = "stopped web process " + std::to_string(process) + " of a paused wallpaper: it kept using ";
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(stopped, 0) == 0; }))
        << stopped;
  }

  renderer_->setPlaybackActive(true);
  // Continued before the resume was even sent.
  for (const auto process : frozen) EXPECT_NE(processState(process), 'T') << "process " << process;
  EXPECT_TRUE(freezer_.frozenProcesses().empty());
  const int rounds = std::stoi(js("String(window.rounds)"));
  EXPECT_TRUE(spinUntil([&] { return std::stoi(js("String(window.rounds)")) > rounds + 5; }, deadline)) << "the Worker did not run again";
  EXPECT_EQ(js("window.heard.join(',')"), "pause,resume");
  EXPECT_FALSE(renderer_->isPausedFrameShown());
}

TEST_F(PausedPageFreezingTests, TearingDownAStoppedPageLeavesNoStoppedProcessBehind) {
  ASSERT_TRUE(pauseUntilStopped()) << "the busy page's process was never stopped";
  const auto frozen = freezer_.frozenProcesses();
  renderer_.reset();
  // Ended, or running until it notices it has nothing left to show; never stopped.
  EXPECT_TRUE(spinUntil([&] {
    return std::none_of(frozen.begin(), frozen.end(), [](auto process) { return processState(process) == 'T'; });
  }, deadline));
  EXPECT_TRUE(freezer_.frozenProcesses().empty());
}

}  // namespace
}  // namespace orvelle
