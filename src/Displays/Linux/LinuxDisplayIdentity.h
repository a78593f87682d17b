#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/DisplayIdentifier.h"

namespace orvelle {

// A monitor's identifier (none when it cannot be told) and a name for logs.
struct MonitorIdentity {
  std::optional<DisplayIdentifier> identifier;
  std::string name;
};

// One entry per GdkMonitor of `display`, in gdk_display_get_monitor() order.
// X11: the EDID of the RandR output behind each monitor, the connector name
// when there is no EDID (virtual outputs, Xvfb), and the connector name mixed
// in when another connected output reports the same EDID identity.
// Wayland: the compositor's make and model (GTK 3 does not pass on the serial
// number, so two identical monitors are told apart by their connector name),
// and the connector name alone where the compositor describes no make or
// model (KWin).
std::vector<MonitorIdentity> displayIdentifiersForMonitors(GdkDisplay* display);

#ifdef GDK_WINDOWING_X11
// A connected RandR output of an X server: its XID, connector name and the raw
// bytes of its "EDID" property (empty when it has none).
struct X11Output {
  unsigned long output = 0;
  std::string name;
  std::vector<std::uint8_t> edid;
};
std::vector<X11Output> connectedX11Outputs(GdkDisplay* display);
#endif

}  // namespace orvelle
