// Two displays' pages served by one web process: both recover when it dies,
// and it is stopped only once every page it serves is paused.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "Energy/Linux/LinuxProcessAccounting.h"
#include "Energy/Linux/SignalProcessFreezing.h"
#include "Energy/Linux/WebProcessScanner.h"
#include "Energy/PausedPageFreezer.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/PageScript.h"
#include "Web/Linux/WebWallpaperRenderer.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::CapturingLogSink;
using testing::LoopbackHttpServer;
using testing::ManualScheduler;
using testing::spinUntil;
using testing::TemporaryFolder;

// Seconds, as taken by spinUntil, runUntil and evaluateInPage.
constexpr double deadline = 60;
// Used both as the freezer's sample interval and as the real-time step at which runUntil advances
// the freezer's clock.
constexpr Duration sampleInterval = std::chrono::milliseconds(250);

// Keeps its process busy whatever it hears (a Worker busy 4 ms of every
// 50 ms), counts the Worker's rounds and lists the events it heard.
const char* busyPage = R"(<!DOCTYPE html><html><body style="margin:0;background:#2a6">
<script>
window.heard = [];
['pause', 'resume'].forEach(function (name) { window.orvelle.on(name, function () { window.heard.push(name); }); });
window.rounds = 0;
var source = 'setInterval(function () { var end = performance.now() + 4; while (performance.now() < end) {} postMessage(1); }, 50);';
var worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
worker.onmessage = function () { window.rounds++; };
</script></body></html>)";

// Searches for the last ')' because the command name in parentheses may itself contain ')' or
// spaces; the state letter is two characters past it, so "1234 (WebKitWebProcess) T ..." gives
// 'T'. A missing file reads as empty text and gives 0.
char processState(ProcessIdentifier process) {
  std::ifstream file("/proc/" + std::to_string(process) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  return text[close + 2];
}

// This is also the freezer's source of candidate processes.
ProcessIdentifiers contentProcesses() { return WebProcessScanner().webContentProcessesDescendingFrom(getpid()); }

class SharedWebProcessTests : public ::testing::Test {
 protected:
  struct Display {
    GtkWidget* window = nullptr;
    std::unique_ptr<WebWallpaperRenderer> renderer;
  };

  void SetUp() override {
    // Both tests rely on the two pages sharing one web process, which the environment variable
    // named in the message turns off.
    ASSERT_TRUE(context_.sharesWebProcess()) << "ORVELLE_WEB_PROCESS_PER_PAGE is set";
    context_.setSettledPages(&freezer_);
    server_.setPage("/", busyPage);
    // Both displays load the same address from the one loopback server.
    for (auto& display : displays_) {
      display.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_default_size(GTK_WINDOW(display.window), 480, 320);
      display.renderer = std::make_unique<WebWallpaperRenderer>(context_, WallpaperEnvironment{}, std::nullopt, scheduler_, launcher_);
      gtk_container_add(GTK_CONTAINER(display.window), display.renderer->container());
      gtk_widget_show_all(display.window);
      display.renderer->load(server_.address("/"));
    }
    ASSERT_TRUE(bothShowThePage());
  }

  void TearDown() override {
    for (auto& display : displays_) {
      // Each renderer is released before its window is destroyed.
      display.renderer.reset();
      if (display.window) gtk_widget_destroy(display.window);
    }
  }

  WebWallpaperRenderer& renderer(int index) { return *displays_[static_cast<std::size_t>(index)].renderer; }

  int rounds(int index) {
    const auto text = testing::evaluateInPage(renderer(index).webView(), "String(window.rounds)", testing::ScriptResult::text, deadline);
    // Anything but digits, such as "undefined" before the page script has run or an "error" text,
    // gives -1 rather than reaching std::stoi, which would throw; comparisons such as > 3 then
    // simply keep waiting.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ? std::stoi(text) : -1;
  }

  // Each page loaded and its Worker running.
  bool bothShowThePage() {
    return spinUntil([&] {
      return renderer(0).core().hasFinishedLoadingContent() && renderer(1).core().hasFinishedLoadingContent() && rounds(0) > 3 &&
             rounds(1) > 3;
    }, deadline);
  }

  // Runs the main loop, moving the freezer's clock one sample on for each
  // sample interval of real time: the pages' processor time is real.
  bool runUntil(const std::function<bool()>& done, double seconds = deadline) {
    gint64 lastSample = g_get_monotonic_time();
    return spinUntil(
        [&] {
          const gint64 now = g_get_monotonic_time();
          // At most one sample interval is added per pass of the loop, even when a slow pass took
          // longer than one interval.
          if (now - lastSample >= std::chrono::duration_cast<std::chrono::microseconds>(sampleInterval).count()) {
            lastSample = now;
            freezerScheduler_.advance(sampleInterval);
          }
          return done();
        },
        seconds);
  }

  bool pausedFrameShown(int index) {
    // Pauses the display, then waits until the still frame replaces the live page.
    renderer(index).setPlaybackActive(false);
    return spinUntil([&] { return renderer(index).isPausedFrameShown(); }, deadline);
  }

  CapturingLogSink log_;
  TemporaryFolder folder_;
  ManualScheduler scheduler_;
  ManualScheduler freezerScheduler_;
  LinuxProcessAccounting accounting_;
  SignalProcessFreezing freezing_;
  PausedPageFreezer freezer_{freezerScheduler_, accounting_, contentProcesses, freezing_,
                             PausedPageFreezer::Settings{sampleInterval, 4, 1.0}};
  SharedWebContext context_{folder_.file("data"), folder_.file("cache")};
  testing::RecordingUrlOpener opener_;
  ExternalAddressLauncher launcher_{opener_, scheduler_};
  LoopbackHttpServer server_;
  std::array<Display, 2> displays_;
};

TEST_F(SharedWebProcessTests, TwoDisplaysShareOneWebProcessAndBothRecoverWhenItIsKilled) {
  const auto before = contentProcesses();
  ASSERT_EQ(before.size(), 1u) << "each display has a web process of its own";
  // SIGKILL cannot be caught, so the shared process ends at once and both pages lose it together.
  ASSERT_EQ(kill(*before.begin(), SIGKILL), 0);

  ASSERT_TRUE(spinUntil([&] {
    return renderer(0).core().consecutiveCrashCount() == 1 && renderer(1).core().consecutiveCrashCount() == 1;
  }, deadline)) << "a display did not notice its page's process was gone";
  // One message per display, each scheduling its own reload on scheduler_.
  EXPECT_EQ(log_.count("wallpaper web content process terminated; reloading in 2 s"), 2);
  // Moving the renderers' manual clock on by 2 s fires both scheduled reloads.
  scheduler_.advance(2s);
  ASSERT_TRUE(bothShowThePage()) << "a display did not show its page again";
  EXPECT_EQ(renderer(0).core().consecutiveCrashCount(), 0);
  EXPECT_EQ(renderer(1).core().consecutiveCrashCount(), 0);
  // Loading the address again joins the first page's new process.
  const auto after = contentProcesses();
  EXPECT_EQ(after.size(), 1u);
  // The process that served both pages is gone, so the one found now has a different identifier.
  EXPECT_NE(after, before);
}

TEST_F(SharedWebProcessTests, TheSharedProcessIsStoppedOnlyWhileEveryPageIsPaused) {
  const auto shared = contentProcesses();
  ASSERT_EQ(shared.size(), 1u);
  const auto process = *shared.begin();

  // One display paused, the other playing: three windows of samples pass and
  // the process keeps running, the playing page's Worker with it.
  ASSERT_TRUE(pausedFrameShown(0));
  const int playingRounds = rounds(1);
  // The condition never holds, so the loop runs for the full 3 * 4 * 0.25 + 0.5 = 3.5 seconds and
  // the false result is ignored.
  runUntil([] { return false; }, 3 * 4 * 0.25 + 0.5);
  // With one page still playing, the freezer is not watching at all.
  EXPECT_FALSE(freezer_.isWatching());
  EXPECT_TRUE(freezer_.frozenProcesses().empty());
  EXPECT_NE(processState(process), 'T');
  EXPECT_GT(rounds(1), playingRounds + 5) << "the playing page stopped working";

  // Both paused: the busy process is stopped.
  ASSERT_TRUE(pausedFrameShown(1));
  ASSERT_TRUE(runUntil([&] { return freezer_.frozenProcesses() == shared && processState(process) == 'T'; }))
      << "the shared process was never stopped with both pages paused";

  // One resumes: the process runs again before that page hears "resume",
  // while the other display stays paused on its still frame.
  renderer(1).setPlaybackActive(true);
  // Checked straight after setPlaybackActive without running the main loop, so the process is
  // continued within that call.
  EXPECT_NE(processState(process), 'T');
  EXPECT_TRUE(freezer_.frozenProcesses().empty());
  const int resumedRounds = rounds(1);
  EXPECT_TRUE(spinUntil([&] { return rounds(1) > resumedRounds + 5; }, deadline)) << "the resumed page did not work again";
  EXPECT_TRUE(renderer(0).isPausedFrameShown());
  const auto heard = [&](int index) {
    return testing::evaluateInPage(renderer(index).webView(), "window.heard.join(',')", testing::ScriptResult::text, deadline);
  };
  // The display still paused heard only the pause, never a resume.
  EXPECT_EQ(heard(0), "pause");
  EXPECT_EQ(heard(1), "pause,resume");
}

}  // namespace
}  // namespace orvelle
