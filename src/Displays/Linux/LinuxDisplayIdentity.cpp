#include "Displays/Linux/LinuxDisplayIdentity.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>

#include "Displays/DisplayIdentity.h"
#include "Platform/X11Handles.h"

namespace orvelle {

namespace {

std::string text(const char* value) { return value ? std::string(value) : std::string(); }

#ifdef GDK_WINDOWING_X11
std::vector<std::uint8_t> readEdid(Display* xdisplay, RROutput output) {
  std::vector<std::uint8_t> bytes;
  const Atom edidAtom = XInternAtom(xdisplay, "EDID", True);
  if (edidAtom == None) return bytes;
  unsigned char* data = nullptr;
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  gdk_x11_display_error_trap_push(gdk_x11_lookup_xdisplay(xdisplay));
  const int status = XRRGetOutputProperty(xdisplay, output, edidAtom, 0, 256, False, False, AnyPropertyType,
                                          &actualType, &actualFormat, &count, &remaining, &data);
  gdk_x11_display_error_trap_pop_ignored(gdk_x11_lookup_xdisplay(xdisplay));
  const XFreePtr<unsigned char> owned(data);
  if (status == Success && data && actualFormat == 8 && actualType == XA_INTEGER) bytes.assign(data, data + count);
  return bytes;
}

std::vector<MonitorIdentity> x11Identities(GdkDisplay* display) {
  // Every connected output takes part, so that two identical monitors are
  // told apart even when only one of them is a GdkMonitor right now.
  const auto outputs = connectedX11Outputs(display);
  std::vector<ConnectedDisplayIdentity> connected;
  for (const auto& output : outputs) {
    connected.push_back(ConnectedDisplayIdentity{output.edid.empty() ? std::nullopt : parseEdid(output.edid), std::nullopt, output.name});
  }
  const auto identifiers = displayIdentifiersFor(connected);

  GdkScreen* screen = gdk_display_get_default_screen(display);
  std::vector<MonitorIdentity> result;
  const int count = gdk_display_get_n_monitors(display);
  for (int index = 0; index < count; ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    MonitorIdentity identity;
    identity.name = text(gdk_monitor_get_model(monitor));
    XID outputId = gdk_x11_screen_get_monitor_output(screen, index);
    // GTK takes a server whose one output is called "default" (Xephyr, VNC
    // servers, drivers that only emulate RandR 1.2) for one without outputs
    // and makes a monitor of no output: that monitor is the one output.
    if (outputId == None && count == 1 && outputs.size() == 1) outputId = outputs[0].output;
    auto found = std::find_if(outputs.begin(), outputs.end(), [&](const X11Output& o) { return o.output == outputId; });
    if (outputId != None && found != outputs.end()) {
      const auto position = static_cast<std::size_t>(found - outputs.begin());
      identity.name = found->name;
      if (position < identifiers.size()) identity.identifier = identifiers[position];
    } else if (!identity.name.empty()) {
      // A monitor without an output of its own (for example one made with
      // xrandr --setmonitor): its name is all there is.
      identity.identifier = displayIdentifierFor(std::nullopt, identity.name, false);
    }
    result.push_back(std::move(identity));
  }
  return result;
}
#endif

// The output's connector name (xdg-output's name on Wayland, such as
// "DP-1"); GTK 3 offers it only as the monitor's plug name.
std::string connectorName(GdkDisplay* display, int index) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gchar* name = gdk_screen_get_monitor_plug_name(gdk_display_get_default_screen(display), index);
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::string result = text(name);
  g_free(name);
  return result;
}

std::vector<MonitorIdentity> descriptionIdentities(GdkDisplay* display) {
  // Make and model as the compositor describes them (GTK 3 does not pass on
  // the serial number). Monitors that share them are told apart by their
  // connector; one without any (KWin's, for example) is known by its
  // connector alone, as an X11 output without EDID is.
  const int count = gdk_display_get_n_monitors(display);
  std::vector<ConnectedDisplayIdentity> connected;
  std::vector<MonitorIdentity> result;
  for (int index = 0; index < count; ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    const std::string make = text(gdk_monitor_get_manufacturer(monitor));
    const std::string model = text(gdk_monitor_get_model(monitor));
    std::string connector = connectorName(display, index);
    // A plug name that only repeats the model names no connector.
    if (connector == model) connector.clear();
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    const auto description = outputDescriptionFrom(make, model, "");
    MonitorIdentity identity;
    identity.name = description ? (make.empty() ? model : (model.empty() ? make : make + " " + model)) : connector;
    if (!connector.empty() && description) identity.name += " (" + connector + ")";
    // Without a connector name the position stands in for it.
    if (connector.empty()) connector = std::to_string(geometry.x) + "," + std::to_string(geometry.y);
    connected.push_back(ConnectedDisplayIdentity{std::nullopt, description, connector});
    result.push_back(std::move(identity));
  }
  const auto identifiers = displayIdentifiersFor(connected);
  for (std::size_t index = 0; index < result.size() && index < identifiers.size(); ++index) {
    // With neither a description nor a connector name there is nothing stable to go by.
    if (connected[index].description || !result[index].name.empty()) result[index].identifier = identifiers[index];
  }
  return result;
}

}  // namespace

#ifdef GDK_WINDOWING_X11
std::vector<X11Output> connectedX11Outputs(GdkDisplay* display) {
  std::vector<X11Output> result;
  if (!GDK_IS_X11_DISPLAY(display)) return result;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const Window root = DefaultRootWindow(xdisplay);
  int eventBase = 0;
  int errorBase = 0;
  if (!XRRQueryExtension(xdisplay, &eventBase, &errorBase)) return result;
  const XRRScreenResourcesPtr resources(XRRGetScreenResourcesCurrent(xdisplay, root));
  if (!resources) return result;
  for (int index = 0; index < resources->noutput; ++index) {
    const RROutput output = resources->outputs[index];
    const XRROutputInfoPtr info(XRRGetOutputInfo(xdisplay, resources.get(), output));
    if (!info) continue;
    if (info->connection == RR_Connected) {
      X11Output entry;
      entry.output = output;
      entry.name.assign(info->name, static_cast<std::size_t>(std::max(0, info->nameLen)));
      entry.edid = readEdid(xdisplay, output);
      result.push_back(std::move(entry));
    }
  }
  return result;
}
#endif

std::vector<MonitorIdentity> displayIdentifiersForMonitors(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) return x11Identities(display);
#endif
  return descriptionIdentities(display);
}

}  // namespace orvelle
