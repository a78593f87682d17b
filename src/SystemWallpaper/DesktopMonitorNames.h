#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Displays/ScreenProviding.h"

namespace orvelle {

// A monitor as a desktop names it (a connector such as "HDMI-1", or a screen
// index as text) and where it lies on the desktop, in the desktop's own units.
struct DesktopMonitorName {
  std::string name;
  std::optional<ScreenFrame> frame;
};

// Which of the desktop's monitors shows `screen`: the one whose name is the
// screen's connector name (X11 gives the connector), else the one whose
// top-left corner is the screen's, in points or in device pixels. None when
// neither matches.
std::optional<std::string> desktopMonitorName(const ScreenDescription& screen, const std::vector<DesktopMonitorName>& monitors);

// For desktops that name monitors by connector (Xfce, on X11): the known
// monitor desktopMonitorName() finds, else the screen's own connector name, as
// for a monitor the desktop has not configured yet.
std::optional<std::string> desktopConnectorName(const ScreenDescription& screen, const std::vector<DesktopMonitorName>& monitors);

// The connected screens that have an identifier, in the platform's order.
std::vector<DisplayIdentifier> identifiedScreens(const std::vector<ScreenDescription>& screens);

// The screen with `identifier`, if connected.
std::optional<ScreenDescription> screenWithIdentifier(const std::vector<ScreenDescription>& screens,
                                                      const DisplayIdentifier& identifier);

}  // namespace orvelle
