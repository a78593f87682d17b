/*
 * Decides whether a display is wholly hidden by other programs' full-screen or maximised windows
 * on the current workspace. A maximised window holding the display's centre settles it at once;
 * otherwise the counted frames must cover every part of the display together.
 */
#include "Displays/DisplayCoverage.h"

#include <algorithm>

namespace orvelle {

namespace {

// Minimised, off-workspace, our own and empty windows never hide anything.
bool counts(const DesktopWindow& window) {
  return !window.ours && !window.minimized && window.onCurrentWorkspace && (window.fullScreen || window.maximized) &&
         window.frame.width > 0 && window.frame.height > 0;
}

bool holdsCentreOf(const ScreenFrame& frame, const ScreenFrame& display) {
  return frame.contains({display.x + display.width / 2, display.y + display.height / 2});
}

// Whether the rectangles together cover `area`: every cell of the grid their
// edges cut the area into lies inside one of them.
bool unionCovers(const ScreenFrame& area, const std::vector<ScreenFrame>& rectangles) {
  // The edges that fall inside the area cut it into cells, and the area is covered when each
  // cell's centre lies in some rectangle. Two windows spanning x 0–50 and 50–100 over a 0–100
  // display give xs {0, 50, 100}, with cells centred at 25 and 75, both inside. Duplicate edges
  // make zero-width cells, which are skipped.
  std::vector<double> xs{area.minX(), area.maxX()};
  std::vector<double> ys{area.minY(), area.maxY()};
  for (const auto& rectangle : rectangles) {
    for (double x : {rectangle.minX(), rectangle.maxX()}) {
      if (x > area.minX() && x < area.maxX()) xs.push_back(x);
    }
    for (double y : {rectangle.minY(), rectangle.maxY()}) {
      if (y > area.minY() && y < area.maxY()) ys.push_back(y);
    }
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (std::size_t column = 0; column + 1 < xs.size(); ++column) {
    if (xs[column + 1] <= xs[column]) continue;
    for (std::size_t row = 0; row + 1 < ys.size(); ++row) {
      if (ys[row + 1] <= ys[row]) continue;
      const ScreenPoint centre{(xs[column] + xs[column + 1]) / 2, (ys[row] + ys[row + 1]) / 2};
      const bool inside = std::any_of(rectangles.begin(), rectangles.end(),
                                      [&](const ScreenFrame& rectangle) { return rectangle.contains(centre); });
      if (!inside) return false;
    }
  }
  return true;
}

}  // namespace

bool isDisplayCovered(const ScreenFrame& display, const std::vector<DesktopWindow>& windows) {
  // An empty display is never covered.
  if (display.width <= 0 || display.height <= 0) return false;
  std::vector<ScreenFrame> hiding;
  for (const auto& window : windows) {
    if (!counts(window)) continue;
    if (window.maximized && !window.fullScreen && holdsCentreOf(window.frame, display)) return true;
    hiding.push_back(window.frame);
  }
  return !hiding.empty() && unionCovers(display, hiding);
}

}  // namespace orvelle
