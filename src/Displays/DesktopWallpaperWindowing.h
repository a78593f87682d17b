#pragma once

#include <functional>
#include <memory>

#include "Displays/ScreenProviding.h"

namespace orvelle {

struct PlatformView;

// One display's wallpaper window as the coordinator drives it. A new window
// sits behind the desktop icons, lets every click through and never takes
// keyboard focus; interactive, it sits just above the icons and takes input.
class DesktopWallpaperWindowing {
 public:
  virtual ~DesktopWallpaperWindowing() = default;

  // The renderer's view becomes the window's content; nullptr takes it out
  // (the view itself lives on with its renderer).
  virtual void setContent(PlatformView* view) = 0;
  virtual void setInteractive(bool interactive) = 0;
  [[nodiscard]] virtual bool isInteractive() const = 0;
  // Exactly this frame: nothing is pushed away from panels or shrunk.
  virtual void setFrame(const ScreenFrame& frame) = 0;
  [[nodiscard]] virtual ScreenFrame frame() const = 0;
  // Shows the window without giving it focus.
  virtual void orderFrontRegardless() = 0;
  // Gives the window keyboard focus (only meaningful while interactive).
  virtual void makeKey() = 0;
  virtual void orderOut() = 0;
  // Final: a closed window is never shown again. The object stays valid until
  // its owner drops it.
  virtual void close() = 0;
};

// Makes the window for a screen, already placed on the screen's frame and not
// yet shown.
using DesktopWallpaperWindowFactory = std::function<std::unique_ptr<DesktopWallpaperWindowing>(const ScreenDescription& screen)>;

}  // namespace orvelle
