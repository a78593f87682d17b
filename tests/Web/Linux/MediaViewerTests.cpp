// Videos and pictures shown by the built-in viewer page, with media made here
// by GStreamer's test sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/WallpaperRendererWindow.h"
#include "Foundation/FileAddress.h"
#include "Playback/Linux/GioFolderWatcher.h"
#include "Playback/WallpaperPlaylistRotator.h"
#include "Preferences/WallpaperAddressRules.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::DecodedImage;
using testing::ManualScheduler;
using testing::spinUntil;
using testing::TemporaryFolder;

// Makes webm, mp4 and png files once for the suite with gst-launch-1.0. It loads each through the
// viewer page and checks playback, placement on screen and failure on real renderers.
// wallpaperAddressToLoad turns a normalized file address, the viewer address and a MediaFit into
// the address the window loads. The tests then read the page's media element by script and the
// drawn pixels through capture(). If any pipeline fails, mediaMade_ stays false and SetUp hands
// every test to skipOrFailWithoutEnvironment. The last test wires WallpaperPlaylistRotator to a
// folder watcher, the manual scheduler and the renderer as a folder playlist.
constexpr double deadline = 30;
constexpr int viewWidth = 800;
constexpr int viewHeight = 600;
const std::string resources = ORVELLE_SOURCE_RESOURCES_DIR;
const std::string builtInAddress = fileAddressForPath(resources + "/BuiltInWallpaper.html");
const std::string viewerAddress = fileAddressForPath(resources + "/MediaViewer.html");

// Runs one gst-launch-1.0 pipeline; false when it could not.
bool runPipeline(const std::string& pipeline) {
  // -q keeps gst-launch-1.0 from printing progress.
  const std::string command = "gst-launch-1.0 -q " + pipeline;
  gint status = -1;
  // A command that cannot be spawned and one that exits with an error status both give false.
  if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr)) return false;
  return g_spawn_check_wait_status(status, nullptr);
}

// A red picture of `width` × `height` with a green frame 10 pixels wide, so
// both its place and its cropping can be read off the screen.
std::string framedRed(int width, int height, int frames = 30) {
  // The solid red is made 20 pixels smaller each way. videobox with negative edges then adds 10
  // green pixels on every side, bringing it back to width × height. For 320 × 120 the red area is
  // 300 × 100.
  return "videotestsrc pattern=solid-color foreground-color=0xffff0000 num-buffers=" + std::to_string(frames) + " ! video/x-raw,width=" +
         std::to_string(width - 20) + ",height=" + std::to_string(height - 20) +
         ",framerate=30/1 ! videobox border-alpha=1 fill=green top=-10 bottom=-10 left=-10 right=-10 ! videoconvert";
}

class MediaViewerTests : public ::testing::Test {
 protected:
  // The && chain stops at the first pipeline that fails, and mediaMade_ then stays false.
  static void SetUpTestSuite() {
    contextFolder_ = new TemporaryFolder;
    media_ = new TemporaryFolder;
    context_ = new SharedWebContext(contextFolder_->file("data"), contextFolder_->file("cache"));
    context_->setMediaViewerAddress(viewerAddress);
    // 300 frames at 30 per second: ten seconds of a moving ball, encoded below as both VP8 in webm
    // and H.264 in mp4.
    const std::string moving = "videotestsrc pattern=ball num-buffers=300 ! video/x-raw,width=320,height=180,framerate=30/1";
    mediaMade_ = runPipeline(moving + " ! vp8enc deadline=1 ! webmmux ! filesink location=" + media_->file("ball.webm")) &&
                 runPipeline(moving + " ! videoconvert ! video/x-raw,format=I420 ! x264enc ! mp4mux ! filesink location=" +
                             media_->file("ball.mp4")) &&
                 runPipeline(framedRed(320, 120) + " ! vp8enc deadline=1 ! webmmux ! filesink location=" + media_->file("wide.webm")) &&
                 runPipeline(framedRed(120, 320) + " ! vp8enc deadline=1 ! webmmux ! filesink location=" + media_->file("tall.webm")) &&
                 runPipeline(framedRed(320, 120, 1) + " ! pngenc ! filesink location=" + media_->file("wide.png"));
    // 4096 bytes of the letter x, which is no valid webm, for the broken-video test.
    testing::writeFile(media_->file("broken.webm"), std::string(4096, 'x'));
  }
  static void TearDownTestSuite() {
    delete context_;
    delete media_;
    delete contextFolder_;
  }
  void SetUp() override {
    // Runs before each test, so missing media skips or fails that test before it touches the
    // window.
    if (!mediaMade_) return testing::skipOrFailWithoutEnvironment("gst-launch-1.0 with the good and ugly plugins (scripts/setup)");
  }

  void show(const std::string& file, MediaFit fit) {
    // The file's path is normalized into a wallpaper address first; a path that gives none fails
    // the test here.
    const auto address = normalizedWallpaperAddress(media_->file(file));
    ASSERT_TRUE(address);
    window_.renderer().load(wallpaperAddressToLoad(*address, viewerAddress, fit));
  }
  // The leading 0 gives stod a number even when the answer is empty, and 1.5 becomes 01.5, still
  // 1.5.
  double currentTime() { return std::stod("0" + window_.evaluate("document.getElementById('media').currentTime")); }
  // Playing means the element exists, is not paused and has passed 0.2 seconds, so a video that
  // has started but not yet moved does not count.
  bool waitUntilPlaying() {
    return spinUntil([&] { return window_.evaluate("(function (v) { return !!v && !v.paused && v.currentTime > 0.2; })"
                                                   "(document.getElementById('media'))") == "true"; },
                     deadline);
  }
  // Empty when the window gives no capture; otherwise the PNG is decoded for pixel reads.
  std::optional<DecodedImage> screen() {
    const auto image = window_.capture();
    if (!image) return std::nullopt;
    return DecodedImage::fromPng(*image);
  }
  std::string story() const {
    std::string text = "at " + window_.uri() + "; log:";
    for (const auto& record : log_.records) text += "\n  " + record.message;
    return text;
  }

  static TemporaryFolder* contextFolder_;
  static TemporaryFolder* media_;
  static SharedWebContext* context_;
  static bool mediaMade_;
  CapturingLogSink log_;
  ManualScheduler scheduler_;
  testing::RecordingUrlOpener opener_;
  ExternalAddressLauncher launcher_{opener_, scheduler_};
  // Made with the view size that the pixel checks below rely on, and started on the built-in
  // wallpaper.
  testing::WallpaperRendererWindow window_{*context_, scheduler_, launcher_, viewWidth, viewHeight, builtInAddress};
};

TemporaryFolder* MediaViewerTests::contextFolder_ = nullptr;
TemporaryFolder* MediaViewerTests::media_ = nullptr;
SharedWebContext* MediaViewerTests::context_ = nullptr;
bool MediaViewerTests::mediaMade_ = false;

TEST_F(MediaViewerTests, AVideoPlaysMutedAndLoopedStopsOnItsFrameWhenPausedOrCoveredAndContinues) {
  for (const char* file : {"ball.webm", "ball.mp4"}) {
    SCOPED_TRACE(file);
    show(file, MediaFit::fill);
    ASSERT_TRUE(waitUntilPlaying()) << story();
    EXPECT_EQ(window_.evaluate("(function (v) { return [v.muted, v.loop]; })(document.getElementById('media'))"), "[true,true]");

    // Playing, the display shows new frames.
    const auto first = window_.capture();
    ASSERT_TRUE(first);
    // Compares encoded PNG bytes: any change in what is drawn counts as a new frame.
    EXPECT_TRUE(spinUntil([&] {
      const auto later = window_.capture();
      return later && later->png != first->png;
    }, deadline)) << story();

    // Paused, it holds one frame and the video stands still.
    window_.renderer().setPlaybackActive(false);
    ASSERT_TRUE(spinUntil([&] { return window_.renderer().isPausedFrameShown(); }, deadline)) << story();
    ASSERT_TRUE(spinUntil([&] { return window_.evaluate("document.getElementById('media').paused") == "true"; }, deadline));
    const double pausedAt = currentTime();
    const auto held = window_.capture();
    ASSERT_TRUE(held);
    // Long enough for a playing video to move on by many frames.
    spinUntil([] { return false; }, 1.0);
    EXPECT_EQ(currentTime(), pausedAt);
    const auto stillHeld = window_.capture();
    ASSERT_TRUE(stillHeld);
    EXPECT_TRUE(held->png == stillHeld->png);

    // Resumed, it continues from that frame.
    window_.renderer().setPlaybackActive(true);
    ASSERT_TRUE(spinUntil([&] { return window_.evaluate("document.getElementById('media').paused") == "false"; }, deadline));
    // Resuming continues from the held time rather than going back to zero.
    EXPECT_GE(currentTime(), pausedAt);
    EXPECT_TRUE(spinUntil([&] { return currentTime() > pausedAt + 0.2; }, deadline)) << story();

    // A covered display decodes nothing, and goes on when uncovered.
    window_.renderer().setCovered(true);
    // Covering the display pauses the element just as the playback switch does.
    EXPECT_TRUE(spinUntil([&] { return window_.evaluate("document.getElementById('media').paused") == "true"; }, deadline)) << story();
    window_.renderer().setCovered(false);
    EXPECT_TRUE(spinUntil([&] { return window_.evaluate("document.getElementById('media').paused") == "false"; }, deadline)) << story();
    EXPECT_FALSE(window_.renderer().failedToLoad()) << story();
  }
}

// Where the media's own pixels are (bright red or green; the blurred
// background is dimmed well below that).
struct Box {
  // Starts inverted, with left and top at the view's size and right and bottom at -1, so the first
  // media pixel sets all four; with no media pixel the box stays inverted.
  int left = viewWidth, top = viewHeight, right = -1, bottom = -1;
};

bool isMediaPixel(const std::array<int, 3>& rgb) {
  // Both colours need their own channel strong and the other two low; the dimmed background fails
  // both tests.
  const bool red = rgb[0] > 170 && rgb[1] < 90 && rgb[2] < 90;
  const bool green = rgb[1] > 150 && rgb[0] < 90 && rgb[2] < 90;
  return red || green;
}

// Looser than isMediaPixel: blue is not checked.
bool isGreen(const std::array<int, 3>& rgb) { return rgb[1] > 150 && rgb[0] < 90; }

Box mediaBox(const DecodedImage& image) {
  Box box;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!isMediaPixel(image.rgb(x, y))) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      // Right and bottom are one past the last media pixel, so a box from 0 to 800 covers all 800
      // columns.
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

TEST_F(MediaViewerTests, EachFitPlacesWideAndTallMediaAsItSays) {
  struct Case {
    const char* file;
    MediaFit fit;
    Box expected;
    // Whether the green frame shows at the middle of the edge the fit may crop
    // (left for a wide file, top for a tall one): cropped by fill, kept by stretch.
    bool frameAtCroppedEdge;
  };
  // With 320 × 120 in 800 × 600, fit scales by 2.5 to 800 × 300 and centres it from top 150 to
  // 450. Centre keeps 320 × 120 at left (800 − 320) / 2 = 240 and top 240. Tall fit scales 120 ×
  // 320 by 1.875 to 225 × 600, with left at about 288. Fill scales wide by 5 to 1600 × 600,
  // cropping 400 pixels from each side along with the green frame there.
  const Case cases[] = {
      {"wide.webm", MediaFit::fill, {0, 0, 800, 600}, false},
      {"wide.webm", MediaFit::fit, {0, 150, 800, 450}, true},
      {"wide.webm", MediaFit::stretch, {0, 0, 800, 600}, true},
      {"wide.webm", MediaFit::centre, {240, 240, 560, 360}, true},
      {"tall.webm", MediaFit::fill, {0, 0, 800, 600}, false},
      {"tall.webm", MediaFit::fit, {288, 0, 512, 600}, true},
      {"tall.webm", MediaFit::stretch, {0, 0, 800, 600}, true},
      {"tall.webm", MediaFit::centre, {340, 140, 460, 460}, true},
      {"wide.png", MediaFit::fit, {0, 150, 800, 450}, true},
      {"wide.png", MediaFit::centre, {240, 240, 560, 360}, true},
  };
  // Each measured edge may differ from the expected one by up to 6 pixels.
  constexpr int tolerance = 6;
  for (const auto& example : cases) {
    SCOPED_TRACE(std::string(example.file) + " " + std::string(mediaFitName(example.fit)));
    show(example.file, example.fit);
    // The webm files play in a video element; the png is an image, so it needs a different
    // readiness test.
    const bool video = std::string(example.file).ends_with(".webm");
    ASSERT_TRUE(spinUntil([&] {
      // readyState 2 or more means the video has data for its current frame.
      return window_.evaluate(video ? "document.getElementById('media').readyState >= 2"
                                    : "document.getElementById('media').complete && document.getElementById('media').naturalWidth > 0") ==
             "true";
    }, deadline)) << story();
    // The first frame may reach the screen a little after the element has it.
    Box box;
    std::optional<DecodedImage> image;
    // Polls for up to 10 seconds until all four edges are within tolerance. On timeout the last
    // box is still checked below, so the failure prints its values.
    spinUntil([&] {
      image = screen();
      if (!image) return false;
      box = mediaBox(*image);
      return std::abs(box.left - example.expected.left) <= tolerance && std::abs(box.top - example.expected.top) <= tolerance &&
             std::abs(box.right - example.expected.right) <= tolerance && std::abs(box.bottom - example.expected.bottom) <= tolerance;
    }, 10);
    ASSERT_TRUE(image);
    EXPECT_NEAR(box.left, example.expected.left, tolerance);
    EXPECT_NEAR(box.top, example.expected.top, tolerance);
    EXPECT_NEAR(box.right, example.expected.right, tolerance);
    EXPECT_NEAR(box.bottom, example.expected.bottom, tolerance);
    const bool wide = std::string(example.file).starts_with("wide");
    // Two pixels in from the edge the fill may crop, at the middle of the media.
    const int x = wide ? std::max(box.left, 0) + 2 : (box.left + box.right) / 2;
    const int y = wide ? (box.top + box.bottom) / 2 : std::max(box.top, 0) + 2;
    EXPECT_EQ(isGreen(image->rgb(x, y)), example.frameAtCroppedEdge)
        << image->rgb(x, y)[0] << "," << image->rgb(x, y)[1] << "," << image->rgb(x, y)[2];
    if (example.fit == MediaFit::fit) {
      // The middle of a bar shows the media's dimmed copy: neither black nor the media itself.
      const int barX = wide ? viewWidth / 2 : box.left / 2;
      const int barY = wide ? box.top / 2 : viewHeight / 2;
      std::array<int, 3> bar{};
      spinUntil([&] {
        image = screen();
        if (image) bar = image->rgb(barX, barY);
        // A channel sum above 40 rules out a black bar; the bar may take a moment to draw, so this
        // polls for up to 10 seconds.
        return bar[0] + bar[1] + bar[2] > 40;
      }, 10);
      EXPECT_GT(bar[0] + bar[1] + bar[2], 40) << bar[0] << "," << bar[1] << "," << bar[2];
      EXPECT_FALSE(isMediaPixel(bar)) << bar[0] << "," << bar[1] << "," << bar[2];
    }
  }
}

TEST_F(MediaViewerTests, ABrokenVideoShowsTheBuiltInWallpaperWithOneLogLine) {
  show("broken.webm", MediaFit::fill);
  // A media file that cannot be decoded sends the window back to the built-in wallpaper address.
  ASSERT_TRUE(spinUntil([&] { return window_.uri() == builtInAddress; }, deadline)) << story();
  EXPECT_TRUE(window_.renderer().failedToLoad());
  // Counts only the lines that start with the failure text; exactly one is expected.
  const auto failures = std::count_if(log_.records.begin(), log_.records.end(), [](const LogRecord& record) {
    return record.message.starts_with("wallpaper failed to load, showing built-in wallpaper: the video or picture cannot be shown");
  });
  EXPECT_EQ(failures, 1) << story();
  // The failure output names the broken file's path.
  EXPECT_NE(story().find(media_->file("broken.webm")), std::string::npos) << story();
}

// A folder of pictures as the shared playlist, turned by the rotator on the
// scheduler as the program wires it, shown by the real viewer.
TEST_F(MediaViewerTests, AFolderPlaylistTurnsOnTheSchedulerTakesAPictureAddedLaterAndMovesOnWithNext) {
  TemporaryFolder folder;
  // Writes a one-frame 160 × 120 picture of the given colour into the playlist folder.
  const auto picture = [&](const std::string& name, const char* colour) {
    return runPipeline("videotestsrc pattern=solid-color foreground-color=" + std::string(colour) +
                       " num-buffers=1 ! video/x-raw,width=160,height=120 ! videoconvert ! pngenc ! filesink location=" + folder.file(name));
  };
  ASSERT_TRUE(picture("a-red.png", "0xffff0000") && picture("b-blue.png", "0xff0000ff")) << "gst-launch-1.0 made no picture";

  testing::FakePreferencesProvider preferences;
  // The playlist is the single folder, turned on an interval of 5 minutes.
  preferences.modifyPreferences([&](WallpaperPreferences& p) {
    p.wallpaperPlaylist = {folder.path()};
    p.playlistRotation = "interval";
    p.playlistIntervalInMinutes = 5;
  });
  GioFolderWatcher folders;
  // The third argument answers 0 whatever size it is given. Each time the rotator hands over
  // entries, the shared entry is normalized and loaded through the viewer with fill. When no
  // address comes of it, the built-in wallpaper is loaded instead.
  WallpaperPlaylistRotator rotator(preferences, scheduler_, folders, [](std::size_t) { return std::size_t{0}; },
                                   [&](const PlaylistEntries& entries) {
                                     const auto address = normalizedWallpaperAddress(entries.shared.value_or(""));
                                     window_.renderer().load(address ? wallpaperAddressToLoad(*address, viewerAddress, MediaFit::fill)
                                                                     : builtInAddress);
                                   });
  // The colour in the middle of the display: 'r', 'g', 'b' or '?'.
  const auto shownColour = [&] {
    // Samples only the pixel at the middle of the view; each colour needs its own channel above
    // 200 and the other two below 60.
    const auto image = screen();
    if (!image) return '?';
    const auto rgb = image->rgb(viewWidth / 2, viewHeight / 2);
    if (rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60) return 'r';
    if (rgb[1] > 200 && rgb[0] < 60 && rgb[2] < 60) return 'g';
    if (rgb[2] > 200 && rgb[0] < 60 && rgb[1] < 60) return 'b';
    return '?';
  };
  // Waits up to the deadline for the middle of the display to show the colour.
  const auto shows = [&](char colour) { return spinUntil([&] { return shownColour() == colour; }, deadline); };

  // Files are taken by name, so a-red comes first and b-blue next.
  rotator.start();
  EXPECT_TRUE(shows('r')) << "the first picture by name; " << story();
  // Four of the five minutes have passed: still red. One more minute completes the interval and
  // turns to blue.
  scheduler_.advance(std::chrono::minutes(4));
  EXPECT_TRUE(shows('r')) << story();
  scheduler_.advance(std::chrono::minutes(1));
  EXPECT_TRUE(shows('b')) << "one interval on; " << story();

  // A picture added to the folder joins the list once the folder is read again.
  ASSERT_TRUE(picture("c-green.png", "0xff00ff00"));
  // positionFor reports three entries only after the folder has been read again.
  ASSERT_TRUE(spinUntil([&] { return rotator.positionFor("any") && rotator.positionFor("any")->count == 3; }, deadline))
      << "the folder was not read again";
  EXPECT_TRUE(shows('b')) << "the picture shown keeps its place";
  // A full interval after blue comes c-green, the third by name.
  scheduler_.advance(std::chrono::minutes(5));
  EXPECT_TRUE(shows('g')) << story();
  // next() from the last entry wraps to the first, red; previous() then wraps back to green.
  EXPECT_TRUE(rotator.next());
  EXPECT_TRUE(shows('r')) << "next wraps around to the first; " << story();
  EXPECT_TRUE(rotator.previous());
  EXPECT_TRUE(shows('g')) << story();
}

}  // namespace
}  // namespace orvelle
