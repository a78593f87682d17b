#pragma once

#include <functional>
#include <vector>

#include "Displays/ScreenProviding.h"
#include "Foundation/Subscription.h"

namespace orvelle {

// One application window on the desktop, as far as it can hide a wallpaper.
struct DesktopWindow {
  // Its outer frame (decorations included) in the screens' space. A platform
  // that tells only which screens a window is on gives one record per screen,
  // with that screen's frame.
  ScreenFrame frame;
  bool fullScreen = false;
  // Maximised both ways; maximised one way only (a window tiled to one
  // half) does not count.
  bool maximized = false;
  bool minimized = false;
  // On the workspace shown now (or on every workspace).
  bool onCurrentWorkspace = true;
  // One of this program's own windows (the wallpaper windows among them).
  bool ours = false;

  bool operator==(const DesktopWindow&) const = default;
};

// The application windows of the desktop and the events that change them.
// Every callback runs on the main thread.
class DesktopWindowsProviding {
 public:
  virtual ~DesktopWindowsProviding() = default;

  [[nodiscard]] virtual std::vector<DesktopWindow> windows() const = 0;
  // A window appeared, went, moved, changed its state or the workspace changed.
  [[nodiscard]] virtual Subscription observeChanges(std::function<void()> action) = 0;
};

}  // namespace orvelle
