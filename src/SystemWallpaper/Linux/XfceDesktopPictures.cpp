/*
 * Reads and writes the Xfce desktop's backdrop image for each monitor and workspace, using
 * xfconf's D-Bus interface on the session bus. Each public call fetches every property under
 * /backdrop in one GetAllProperties request, and monitorsIn groups the
 * "monitor<name>/workspace<n>" paths by monitor name. monitorPath matches a connected screen to
 * one of those names by connector. currentPicture turns each workspace's last-image into a file
 * URI, and setPicture writes image-style and last-image back with one SetProperty call each.
 * Nothing is cached, so each call sees xfconf's current state.
 */
#include "SystemWallpaper/Linux/XfceDesktopPictures.h"

#include <cstdlib>
#include <map>

#include "SystemWallpaper/DesktopMonitorNames.h"
#include "SystemWallpaper/Linux/SessionBusCall.h"

namespace orvelle {

namespace {

constexpr const char* service = "org.xfce.Xfconf";
constexpr const char* objectPath = "/org/xfce/Xfconf";
constexpr const char* interfaceName = "org.xfce.Xfconf";
constexpr const char* channel = "xfce4-desktop";
constexpr const char* screenPrefix = "/backdrop/screen0/monitor";
// xfdesktop's image-style "zoomed": fills the monitor, cropping what does not fit.
constexpr int zoomedStyle = 5;

// The monitor names and their workspace numbers under /backdrop/screen0.
std::map<std::string, std::set<int>> monitorsIn(GVariant* properties) {
  // Example: "/backdrop/screen0/monitorHDMI-1/workspace2/last-image" adds workspace 2 under
  // "HDMI-1". A path such as ".../monitorHDMI-1/brightness" still creates the monitor entry with
  // no workspaces, because the entry is made before the workspace check.
  std::map<std::string, std::set<int>> monitors;
  GVariantIter iter;
  g_variant_iter_init(&iter, properties);
  const gchar* path = nullptr;
  GVariant* value = nullptr;
  const std::string prefix = screenPrefix;
  while (g_variant_iter_next(&iter, "{&sv}", &path, &value)) {
    // The "v" value comes back as a new reference and must be released on each pass. The "&s" path
    // only borrows from `properties`.
    const GVariantPtr ownedValue(value);  // only the name counts here
    const std::string property = path;
    if (property.compare(0, prefix.size(), prefix) != 0) continue;
    const auto slash = property.find('/', prefix.size());
    if (slash == std::string::npos) continue;
    auto& workspaces = monitors[property.substr(prefix.size(), slash - prefix.size())];
    const std::string workspace = "/workspace";
    if (property.compare(slash, workspace.size(), workspace) != 0) continue;
    char* end = nullptr;
    // Parses the digits right after "/workspace". "workspace12/last-image" gives 12. "workspace/x"
    // is rejected because no digit was read. "workspace3" at the end of the path is rejected
    // because no '/' follows.
    const long number = std::strtol(property.c_str() + slash + workspace.size(), &end, 10);
    if (end != property.c_str() + slash + workspace.size() && *end == '/' && number >= 0 && number < 1000) {
      workspaces.insert(static_cast<int>(number));
    }
  }
  return monitors;
}

// currentPicture and setPicture both build variant keys here, so a picture read back can be set
// again workspace by workspace.
std::string workspaceVariant(int workspace) { return "workspace" + std::to_string(workspace); }

std::optional<std::string> stringProperty(GVariant* properties, const std::string& path) {
  // Gives null both when the path is missing and when it holds something other than a string.
  GVariantPtr value(g_variant_lookup_value(properties, path.c_str(), G_VARIANT_TYPE_STRING));
  if (!value) return std::nullopt;
  return std::string(g_variant_get_string(value.get(), nullptr));
}

}  // namespace

// The bus error text is dropped; without a session bus the result is null.
std::unique_ptr<XfceDesktopPictures> XfceDesktopPictures::create(const ScreenProviding& screens) {
  std::string error;
  auto bus = sessionBus(error);
  if (!bus) return nullptr;
  return std::unique_ptr<XfceDesktopPictures>(new XfceDesktopPictures(screens, std::move(bus)));
}

// Opens its own bus connection, so it needs no instance.
bool XfceDesktopPictures::answers() {
  std::string error;
  auto bus = sessionBus(error);
  return bus && sessionServiceAnswers(bus.get(), service);
}

XfceDesktopPictures::XfceDesktopPictures(const ScreenProviding& screens, GObjectPtr<GDBusConnection> bus)
    : screens_(screens), bus_(std::move(bus)) {}

std::vector<DisplayIdentifier> XfceDesktopPictures::connectedDisplays() const { return identifiedScreens(screens_.screens()); }

// On failure `error` is filled, but the caller still gets an empty dictionary, so lookups and
// iteration over it simply find nothing.
GVariantPtr XfceDesktopPictures::backdropProperties(std::string& error) const {
  auto reply = callSessionService(bus_.get(), service, objectPath, interfaceName, "GetAllProperties",
                                  g_variant_new("(ss)", channel, "/backdrop"), G_VARIANT_TYPE("(a{sv})"), error);
  // An empty channel is an error to xfconf; it has no pictures either way.
  if (!reply) return GVariantPtr(g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
  // Unwraps the single "a{sv}" dictionary from the "(a{sv})" reply tuple.
  return GVariantPtr(g_variant_get_child_value(reply.get(), 0));
}

std::optional<std::string> XfceDesktopPictures::monitorPath(const DisplayIdentifier& display) const {
  const auto screen = screenWithIdentifier(screens_.screens(), display);
  if (!screen) return std::nullopt;
  std::string error;
  const auto properties = backdropProperties(error);
  std::vector<DesktopMonitorName> known;
  // Only the names count here, so each one is passed with no second field.
  for (const auto& [name, workspaces] : monitorsIn(properties.get())) known.push_back({name, std::nullopt});
  // xfdesktop names monitors by connector; one it has not seen yet has no entries.
  const auto name = desktopConnectorName(*screen, known);
  if (!name) return std::nullopt;
  // Example: a connector name "HDMI-1" gives "/backdrop/screen0/monitorHDMI-1".
  return std::string(screenPrefix) + *name;
}

// Gives a workspace only when the mode flag is present and true. If the flag is set but no int32
// number is stored, workspace 0 is used.
std::optional<int> XfceDesktopPictures::singleWorkspace(GVariant* properties) const {
  GVariantPtr mode(g_variant_lookup_value(properties, "/backdrop/single-workspace-mode", G_VARIANT_TYPE_BOOLEAN));
  if (!mode || !g_variant_get_boolean(mode.get())) return std::nullopt;
  GVariantPtr number(g_variant_lookup_value(properties, "/backdrop/single-workspace-number", G_VARIANT_TYPE_INT32));
  return number ? g_variant_get_int32(number.get()) : 0;
}

std::optional<DesktopPicture> XfceDesktopPictures::currentPicture(const DisplayIdentifier& display) {
  const auto monitor = monitorPath(display);
  if (!monitor) return std::nullopt;
  std::string error;
  const auto properties = backdropProperties(error);
  const auto monitors = monitorsIn(properties.get());
  // Strips the prefix to get the bare monitor name that monitorsIn uses as its key.
  const auto found = monitors.find(monitor->substr(std::string(screenPrefix).size()));
  if (found == monitors.end()) return std::nullopt;

  // Every workspace's picture is kept, so that each can get its own back.
  std::map<int, std::string> addresses;
  // std::set walks the workspace numbers in ascending order.
  for (const int workspace : found->second) {
    const auto path = stringProperty(properties.get(), *monitor + "/workspace" + std::to_string(workspace) + "/last-image");
    // Entries that are empty, relative, or impossible to turn into a file URI are skipped rather
    // than failing the whole read.
    if (!path || path->empty() || !g_path_is_absolute(path->c_str())) continue;
    GCharPtr address(g_filename_to_uri(path->c_str(), nullptr, nullptr));
    if (address) addresses[workspace] = address.get();
  }
  if (addresses.empty()) return std::nullopt;
  const auto single = singleWorkspace(properties.get());
  // Example: with addresses {0: a, 2: b}, single workspace 2 shows b, and single workspace 1 (no
  // address) falls back to the lowest number, showing a.
  const auto shown = single && addresses.count(*single) ? addresses.find(*single) : addresses.begin();
  DesktopPicture picture{shown->second, {}};
  for (const auto& [workspace, address] : addresses) picture.variants[workspaceVariant(workspace)] = address;
  return picture;
}

// `value` is passed as floating and taken over by g_variant_new. A null reply type accepts any
// reply. Gives the error text on failure.
std::optional<std::string> XfceDesktopPictures::setProperty(const std::string& property, GVariant* value) const {
  std::string error;
  auto reply = callSessionService(bus_.get(), service, objectPath, interfaceName, "SetProperty",
                                  g_variant_new("(ssv)", channel, property.c_str(), value), nullptr, error);
  if (!reply) return error;
  return std::nullopt;
}

std::optional<std::string> XfceDesktopPictures::setPicture(const DisplayIdentifier& display, const DesktopPicture& picture) {
  const auto monitor = monitorPath(display);
  if (!monitor) return std::string("no Xfce monitor for display ") + display.rawValue();
  std::string error;
  const auto properties = backdropProperties(error);
  const auto monitors = monitorsIn(properties.get());
  const auto found = monitors.find(monitor->substr(std::string(screenPrefix).size()));
  // A monitor with no workspace entries yet gets workspace 0 written.
  std::set<int> workspaces = found != monitors.end() ? found->second : std::set<int>{};
  if (workspaces.empty()) workspaces.insert(0);
  // Stops at the first failure, and workspaces written before it keep their new picture.
  for (const int workspace : workspaces) {
    const auto variant = picture.variants.find(workspaceVariant(workspace));
    const std::string& address = variant != picture.variants.end() ? variant->second : picture.address;
    GCharPtr path(g_filename_from_uri(address.c_str(), nullptr, nullptr));
    // xfconf stores a local path, so every address used must be a file URI.
    if (!path) return "not a local file: " + address;
    const std::string base = *monitor + "/" + workspaceVariant(workspace);
    // The style is written before the image.
    if (auto failure = setProperty(base + "/image-style", g_variant_new_int32(zoomedStyle))) return failure;
    if (auto failure = setProperty(base + "/last-image", g_variant_new_string(path.get()))) return failure;
  }
  return std::nullopt;
}

}  // namespace orvelle
