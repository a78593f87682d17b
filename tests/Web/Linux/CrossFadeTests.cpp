// The page before a playlist moves on fades into the next one on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"
#include "fixtures/WallpaperRendererWindow.h"
#include "Foundation/FileAddress.h"

namespace orvelle {
namespace {

using testing::ManualScheduler;
using testing::spinUntil;
using testing::TemporaryFolder;

constexpr double deadline = 30;
constexpr int viewWidth = 320;
constexpr int viewHeight = 240;
const std::string builtInAddress = fileAddressForPath(std::string(ORVELLE_SOURCE_RESOURCES_DIR) + "/BuiltInWallpaper.html");

// 'r', 'b', 'm' (the two mixed) or '?' at the middle of the window on screen.
char colourOnScreen(const testing::WallpaperRendererWindow& window) {
  const auto image = window.onScreen();
  if (!image) return '?';
  const auto rgb = image->rgb(viewWidth / 2, viewHeight / 2);
  // A blend of the two stays on the line from red to blue; black or white
  // (a flash of nothing) is far from it.
  if (rgb[1] > 30 || std::abs(rgb[0] + rgb[2] - 255) > 30) return '?';
  if (rgb[2] < 20) return 'r';
  if (rgb[0] < 20) return 'b';
  return 'm';
}

TEST(CrossFadeTests, ThePageBeforeFadesIntoTheNextOnceThatHasDrawn) {
  TemporaryFolder folder;
  SharedWebContext context(folder.file("data"), folder.file("cache"));
  ManualScheduler scheduler;
  testing::RecordingUrlOpener opener;
  ExternalAddressLauncher launcher(opener, scheduler);
  testing::WallpaperRendererWindow window(context, scheduler, launcher, viewWidth, viewHeight, builtInAddress);
  testing::writeFile(folder.file("red.html"), "<body style='margin:0;background:#f00'></body>");
  testing::writeFile(folder.file("blue.html"), "<body style='margin:0;background:#00f'></body>");

  window.renderer().load(fileAddressForPath(folder.file("red.html")));
  ASSERT_TRUE(spinUntil([&] { return window.renderer().core().hasFinishedLoadingContent() && colourOnScreen(window) == 'r'; }, deadline));

  window.renderer().loadWithCrossFade(fileAddressForPath(folder.file("blue.html")));
  // The page before stays on screen through the load, then blends into the
  // next (800 ms; a screen read takes a few), and the frame goes.
  std::vector<char> seen;
  ASSERT_TRUE(spinUntil([&] {
    const char colour = colourOnScreen(window);
    if (seen.empty() || seen.back() != colour) seen.push_back(colour);
    return colour == 'b' && !window.renderer().isPausedFrameShown();
  }, deadline)) << std::string(seen.begin(), seen.end());
  EXPECT_EQ(seen.front(), 'r') << std::string(seen.begin(), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), 'm'), seen.end()) << "no blend seen: " << std::string(seen.begin(), seen.end());
  for (char colour : seen) EXPECT_NE(colour, '?') << "neither page nor blend (a flash?): " << std::string(seen.begin(), seen.end());
}

}  // namespace
}  // namespace orvelle
