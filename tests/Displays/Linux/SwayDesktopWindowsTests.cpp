#include "Displays/Linux/SwayDesktopWindows.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

// A sway tree as GET_TREE answers it, cut down to what is read: two outputs,
// the left one showing workspace 1 (a split of two windows, one full-screen)
// and holding workspace 3 hidden (a full-screen window), the right one
// showing workspace 2 (a floating window of our own process), and a window
// in the scratchpad.
const char* const tree = R"({
  "type": "root", "rect": {"x": 0, "y": 0, "width": 1440, "height": 600}, "nodes": [
    {"type": "output", "name": "__i3", "nodes": [
      {"type": "workspace", "name": "__i3_scratch", "nodes": [], "floating_nodes": [
        {"type": "floating_con", "pid": 41, "fullscreen_mode": 0, "visible": false,
         "rect": {"x": 10, "y": 10, "width": 300, "height": 200}, "nodes": []}]}]},
    {"type": "output", "name": "WL-1", "rect": {"x": 0, "y": 0, "width": 640, "height": 480}, "nodes": [
      {"type": "workspace", "name": "1", "nodes": [
        {"type": "con", "layout": "splith", "rect": {"x": 0, "y": 0, "width": 640, "height": 480}, "nodes": [
          {"type": "con", "pid": 42, "fullscreen_mode": 1, "visible": true,
           "rect": {"x": 0, "y": 0, "width": 640, "height": 480}, "nodes": []},
          {"type": "con", "pid": 43, "fullscreen_mode": 0, "visible": false,
           "rect": {"x": 320, "y": 0, "width": 320, "height": 480}, "nodes": []}]}],
        "floating_nodes": []},
      {"type": "workspace", "name": "3", "nodes": [
        {"type": "con", "pid": 44, "fullscreen_mode": 1, "visible": false,
         "rect": {"x": 0, "y": 0, "width": 640, "height": 480}, "nodes": []}], "floating_nodes": []}]},
    {"type": "output", "name": "WL-2", "rect": {"x": 640, "y": 0, "width": 800, "height": 600}, "nodes": [
      {"type": "workspace", "name": "2", "nodes": [], "floating_nodes": [
        {"type": "floating_con", "pid": 7, "fullscreen_mode": 0, "visible": true,
         "rect": {"x": 700, "y": 50, "width": 400, "height": 300}, "nodes": []}]}]}]
})";

DesktopWindow window(ScreenFrame frame, bool fullScreen, bool shown, bool ours = false) {
  DesktopWindow result;
  result.frame = frame;
  result.fullScreen = fullScreen;
  result.onCurrentWorkspace = shown;
  result.ours = ours;
  return result;
}

TEST(SwayDesktopWindowsTest, ReadsEveryWindowOfTheTreeWithItsStateAndWhetherItIsShown) {
  EXPECT_EQ(SwayDesktopWindows::windowsInTree(tree, 7),
            (std::vector<DesktopWindow>{
                window({10, 10, 300, 200}, false, false),
                window({0, 0, 640, 480}, true, true),
                window({320, 0, 320, 480}, false, false),
                window({0, 0, 640, 480}, true, false),
                window({700, 50, 400, 300}, false, true, true),
            }));
}

TEST(SwayDesktopWindowsTest, AnAnswerThatIsNoTreeHasNoWindows) {
  for (const char* answer : {"", "not json", "[1, 2]", R"({"nodes": "none"})", R"({"pid": "x", "nodes": []})"}) {
    EXPECT_TRUE(SwayDesktopWindows::windowsInTree(answer, 7).empty()) << answer;
  }
}

}  // namespace
}  // namespace orvelle
