/*
 * Chooses the strategy object that carries out each placement; on a window manager for which
 * paintsDesktopWindowsInShowingOrder holds, below-icons placement gets the muffin variant.
 */
#include "Displays/Linux/X11PlacementStrategy.h"

#include "Displays/Linux/X11AboveDesktopWindowPlacement.h"
#include "Displays/Linux/X11BelowIconsPlacement.h"
#include "Displays/Linux/X11MuffinBelowIconsPlacement.h"
#include "Displays/Linux/X11UnmanagedPlacement.h"

namespace orvelle {

std::unique_ptr<X11PlacementStrategy> x11PlacementStrategyFor(DesktopPlacement placement,
                                                              const std::optional<std::string>& windowManager) {
  switch (placement) {
    case DesktopPlacement::belowIcons:
      if (paintsDesktopWindowsInShowingOrder(windowManager)) return std::make_unique<X11MuffinBelowIconsPlacement>();
      return std::make_unique<X11BelowIconsPlacement>();
    case DesktopPlacement::aboveDesktopWindow:
      return std::make_unique<X11AboveDesktopWindowPlacement>();
    case DesktopPlacement::bottomOverrideRedirect:
      return std::make_unique<X11UnmanagedPlacement>();
  }
  // Reached only for a placement value outside the listed enumerators, which falls back to plain
  // below-icons placement.
  return std::make_unique<X11BelowIconsPlacement>();
}

}  // namespace orvelle
