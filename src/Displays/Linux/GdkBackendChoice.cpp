/*
 * Decides, before GTK starts, whether to force GDK_BACKEND=x11. shouldChooseX11Backend runs cheap
 * environment checks and calls the layer-shell probe only when they all pass. The probe loads
 * libwayland-client at run time, connects to the compositor, collects the interface names of the
 * registry's globals in one roundtrip and then disconnects. chooseGdkBackendBeforeGtkInit reads
 * the three variables and feeds them, with the real probe, to that decision.
 */
#include "Displays/Linux/GdkBackendChoice.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace orvelle {

namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Splits XDG_CURRENT_DESKTOP on ':' and accepts any entry containing GNOME, so "GNOME",
// "ubuntu:GNOME" and "GNOME-Classic" all count; an empty value gives false.
bool listsGnome(const std::string& currentDesktop) {
  std::stringstream stream(currentDesktop);
  std::string entry;
  while (std::getline(stream, entry, ':')) {
    if (entry == "GNOME" || entry.find("GNOME") != std::string::npos) return true;
  }
  return false;
}

// The few libwayland-client entry points the probe needs, looked up in the
// process (GTK has loaded the library) so that we need not link it ourselves.
struct WaylandClient {
  struct Interface;
  struct Listener {
    void (*global)(void* data, void* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void (*globalRemove)(void* data, void* registry, std::uint32_t name);
  };
  void* (*connect)(const char*) = nullptr;
  void (*disconnect)(void*) = nullptr;
  int (*roundtrip)(void*) = nullptr;
  void* (*marshalFlags)(void*, std::uint32_t, const void*, std::uint32_t, std::uint32_t, ...) = nullptr;
  std::uint32_t (*proxyVersion)(void*) = nullptr;
  int (*addListener)(void*, void (**)(void), void*) = nullptr;
  void (*proxyDestroy)(void*) = nullptr;
  const void* registryInterface = nullptr;

  // Returns true only when every entry point and the registry interface were found; on false some
  // pointers may be set and others null, and the probe then makes no call at all.
  bool load() {
    void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    connect = reinterpret_cast<decltype(connect)>(dlsym(library, "wl_display_connect"));
    disconnect = reinterpret_cast<decltype(disconnect)>(dlsym(library, "wl_display_disconnect"));
    roundtrip = reinterpret_cast<decltype(roundtrip)>(dlsym(library, "wl_display_roundtrip"));
    marshalFlags = reinterpret_cast<decltype(marshalFlags)>(dlsym(library, "wl_proxy_marshal_flags"));
    proxyVersion = reinterpret_cast<decltype(proxyVersion)>(dlsym(library, "wl_proxy_get_version"));
    addListener = reinterpret_cast<decltype(addListener)>(dlsym(library, "wl_proxy_add_listener"));
    proxyDestroy = reinterpret_cast<decltype(proxyDestroy)>(dlsym(library, "wl_proxy_destroy"));
    registryInterface = dlsym(library, "wl_registry_interface");
    // The library stays loaded: GTK uses it too.
    return connect && disconnect && roundtrip && marshalFlags && proxyVersion && addListener && proxyDestroy &&
           registryInterface;
  }
};

// Handler for the registry's global event: data is the vector handed to addListener, and each
// announced interface name is appended while name and version are ignored.
void onGlobal(void* data, void*, std::uint32_t, const char* interface, std::uint32_t) {
  if (interface) static_cast<std::vector<std::string>*>(data)->emplace_back(interface);
}
void onGlobalRemove(void*, void*, std::uint32_t) {}

}  // namespace

// The probe comes last so that the compositor is only contacted when GDK_BACKEND is empty,
// WAYLAND_DISPLAY is non-empty and the desktop list names GNOME.
bool shouldChooseX11Backend(const GdkBackendEnvironment& environment, const std::function<bool()>& compositorHasLayerShell) {
  if (!environment.gdkBackend.empty()) return false;  // the user's choice stands
  if (environment.waylandDisplay.empty()) return false;
  if (!listsGnome(environment.currentDesktop)) return false;
  return !compositorHasLayerShell();
}

std::vector<std::string> waylandCompositorGlobals() {
  std::vector<std::string> globals;
  WaylandClient client;
  if (!client.load()) return globals;
  void* display = client.connect(nullptr);
  if (!display) return globals;
  constexpr std::uint32_t getRegistryRequest = 1;  // wl_display.get_registry
  // The new registry proxy takes the display's version; the trailing null fills the new-id
  // argument of the request.
  void* registry = client.marshalFlags(display, getRegistryRequest, client.registryInterface, client.proxyVersion(display),
                                       0, nullptr);
  // Static so the listener outlives the proxy it is attached to; the roundtrip below lets the
  // compositor announce every global before the registry is destroyed.
  static WaylandClient::Listener listener{onGlobal, onGlobalRemove};
  if (registry) {
    client.addListener(registry, reinterpret_cast<void (**)(void)>(&listener), &globals);
    client.roundtrip(display);
    client.proxyDestroy(registry);
  }
  client.disconnect(display);
  return globals;
}

bool waylandCompositorHasLayerShell() {
  const auto globals = waylandCompositorGlobals();
  return std::find(globals.begin(), globals.end(), "zwlr_layer_shell_v1") != globals.end();
}

bool chooseGdkBackendBeforeGtkInit() {
  const GdkBackendEnvironment environment{environmentValue("XDG_CURRENT_DESKTOP"), environmentValue("WAYLAND_DISPLAY"),
                                          environmentValue("GDK_BACKEND")};
  if (!shouldChooseX11Backend(environment, waylandCompositorHasLayerShell)) return false;
  // This has to happen before GTK initialises, because GDK reads GDK_BACKEND when it opens the
  // display.
  setenv("GDK_BACKEND", "x11", 0);
  return true;
}

}  // namespace orvelle
