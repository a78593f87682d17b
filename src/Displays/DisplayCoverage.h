#pragma once

#include <vector>

#include "Displays/DesktopWindowsProviding.h"

namespace orvelle {

// Whether nothing of `display` can be seen: windows on the workspace shown now
// hide all of it. Only full-screen and maximised windows count (an ordinary
// window may be translucent, shaped or about to move): full-screen windows
// hide exactly their frame, alone or together; a maximised window fills the
// work area of its display, which leaves only the panels uncovered, so it
// hides every display whose centre its frame holds.
[[nodiscard]] bool isDisplayCovered(const ScreenFrame& display, const std::vector<DesktopWindow>& windows);

}  // namespace orvelle
