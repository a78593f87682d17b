#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Displays/Linux/X11BelowIconsPlacement.h"
#include "Foundation/Log.h"

namespace orvelle {

// Under the icons of a see-through desktop window (nemo-desktop's), on muffin.
//
// muffin paints every desktop-type window in a group of its own, and sorts
// that group by the stacking order only when it has some other managed window
// to sort as well; until then it paints desktop windows in the order it first
// showed them. With no application open, a wallpaper shown after nemo's icon
// window was painted over the icons, though stacked below them. A clear 1x1
// dock window of ours, shown for as long as this placement holds, gives muffin
// that other window: its paint order then follows the stacking order.
class X11MuffinBelowIconsPlacement final : public X11PlacementStrategy {
 public:
  X11MuffinBelowIconsPlacement();
  ~X11MuffinBelowIconsPlacement() override;

  [[nodiscard]] bool unmanaged() const override { return false; }
  void place(GdkWindow* window, bool interactive, const X11DesktopWindowIds* desktop, RestackMethod method) const override;

 private:
  struct GdkWindowDestroyer {
    void operator()(GdkWindow* window) const;
  };
  void showPaintOrderWindow(GdkScreen* screen) const;

  X11BelowIconsPlacement below_;
  Logger log_{LogCategory::desktopwindows};
  mutable std::unique_ptr<GdkWindow, GdkWindowDestroyer> paintOrderWindow_;
};

// Whether this window manager is muffin (Cinnamon's), which paints desktop
// windows in the order it first showed them while no other window is managed.
bool paintsDesktopWindowsInShowingOrder(const std::optional<std::string>& windowManager);

}  // namespace orvelle
