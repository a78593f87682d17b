/*
 * Tests isDisplayCovered, which decides from a display's frame and the desktop's windows whether
 * none of the display shows. The cases show that only full-screen or maximized windows count, and
 * only if they are on the current workspace, not minimized and not ours. Their frames must reach
 * every edge of the display, so two full-screen halves cover it but a one-point gap does not. A
 * display with no area is never covered.
 */
#include "Displays/DisplayCoverage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelle {
namespace {

// Two displays side by side, the right one smaller and lower down.
const ScreenFrame leftDisplay{0, 0, 1920, 1080};
// Its frame ends at x 3200 (1920 + 1280) and y 1224 (200 + 1024), the far corner of the spanning
// window used below.
const ScreenFrame rightDisplay{1920, 200, 1280, 1024};

// Full-screen over exactly the given frame.
DesktopWindow fullScreen(ScreenFrame frame) {
  DesktopWindow window;
  window.frame = frame;
  window.fullScreen = true;
  return window;
}

// Maximised below a 32-point panel.
DesktopWindow maximized(ScreenFrame display) {
  // A maximized window leaves the panel strip uncovered, yet the cases expect it to cover its
  // display.
  DesktopWindow window;
  window.frame = {display.x, display.y + 32, display.width, display.height - 32};
  window.maximized = true;
  return window;
}

// Neither full-screen nor maximized, so it never counts however large.
DesktopWindow ordinary(ScreenFrame frame) {
  DesktopWindow window;
  window.frame = frame;
  return window;
}

// Changes a copy of the window and returns it, so a case can flip one flag inline.
template <class Change>
DesktopWindow with(DesktopWindow window, Change change) {
  change(window);
  return window;
}

struct CoverageCase {
  std::string name;
  ScreenFrame display;
  std::vector<DesktopWindow> windows;
  bool covered;
};

void PrintTo(const CoverageCase& coverage, std::ostream* out) { *out << coverage.name; }

class DisplayCoverageTest : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(DisplayCoverageTest, DecidesWhetherNothingOfTheDisplayShows) {
  const auto& coverage = GetParam();
  // Each case gives one display and every window on the desktop.
  EXPECT_EQ(isDisplayCovered(coverage.display, coverage.windows), coverage.covered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayCoverageTest,
    ::testing::Values(
        CoverageCase{"NoWindows", leftDisplay, {}, false},
        CoverageCase{"FullScreenWindow", leftDisplay, {fullScreen(leftDisplay)}, true},
        CoverageCase{"MaximizedWindowBelowAPanel", leftDisplay, {maximized(leftDisplay)}, true},
        CoverageCase{"MaximizedOnAnotherWorkspace",
                     leftDisplay,
                     {with(maximized(leftDisplay), [](auto& w) { w.onCurrentWorkspace = false; })},
                     false},
        CoverageCase{"FullScreenButMinimized",
                     leftDisplay,
                     {with(fullScreen(leftDisplay), [](auto& w) { w.minimized = true; })},
                     false},
        CoverageCase{"OrdinaryWindowTheSizeOfTheDisplay", leftDisplay, {ordinary(leftDisplay)}, false},
        CoverageCase{"TwoOrdinaryHalfWindows",
                     leftDisplay,
                     {ordinary({0, 0, 960, 1080}), ordinary({960, 0, 960, 1080})},
                     false},
        CoverageCase{"TwoFullScreenHalvesTogether",
                     leftDisplay,
                     {fullScreen({0, 0, 960, 1080}), fullScreen({960, 0, 960, 1080})},
                     true},
        CoverageCase{"TwoFullScreenHalvesWithAGap",
                     leftDisplay,
                     {fullScreen({0, 0, 959, 1080}), fullScreen({960, 0, 960, 1080})},
                     false},
        CoverageCase{"FullScreenWindowCoveringPartOnly", leftDisplay, {fullScreen({0, 0, 1920, 1000})}, false},
        CoverageCase{"FullScreenAcrossBothDisplaysCoversTheLeft", leftDisplay, {fullScreen({0, 0, 3200, 1224})}, true},
        CoverageCase{"FullScreenAcrossBothDisplaysCoversTheRight", rightDisplay, {fullScreen({0, 0, 3200, 1224})}, true},
        CoverageCase{"FullScreenOnTheOtherDisplayOnly", leftDisplay, {fullScreen(rightDisplay)}, false},
        CoverageCase{"MaximizedOnTheOtherDisplayOnly", rightDisplay, {maximized(leftDisplay)}, false},
        CoverageCase{"OurOwnFullScreenWindowIsIgnored",
                     leftDisplay,
                     {with(fullScreen(leftDisplay), [](auto& w) { w.ours = true; })},
                     false},
        CoverageCase{"OneCoveringWindowAmongOthers",
                     rightDisplay,
                     {ordinary({100, 100, 400, 300}), with(fullScreen(leftDisplay), [](auto& w) { w.minimized = true; }),
                      maximized(rightDisplay)},
                     true},
        CoverageCase{"DisplayWithoutArea", {0, 0, 0, 0}, {fullScreen(leftDisplay)}, false}),
    [](const ::testing::TestParamInfo<CoverageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orvelle
