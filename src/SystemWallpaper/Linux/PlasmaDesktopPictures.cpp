/*
 * Reads and sets the Plasma wallpaper of one display by sending JavaScript desktop scripts to the
 * Plasma shell over the session bus and reading what they print. A display is first mapped to a
 * Plasma screen number: the shell's screens are listed with their geometries and matched against
 * the display. currentPicture prints the wallpaper plugin and the image wallpaper's Image for the
 * first desktop on that screen. setPicture switches every desktop on that screen to the image
 * plugin, with the new address and a scaled-and-cropped fill, and prints how many desktops it
 * changed.
 */
#include "SystemWallpaper/Linux/PlasmaDesktopPictures.h"

#include <sstream>

#include "Foundation/JsonWriter.h"
#include "SystemWallpaper/Linux/SessionBusCall.h"

namespace orvelle {

namespace {

constexpr const char* service = "org.kde.plasmashell";
constexpr const char* objectPath = "/PlasmaShell";
constexpr const char* interfaceName = "org.kde.PlasmaShell";

// Qt::KeepAspectRatioByExpanding: fills the screen, cropping what does not fit.
constexpr int scaledAndCropped = 2;

// Prints one line per screen, holding the index, x, y, width and height, for example "0 0 0 1920
// 1080"; parseScreenListing reads these lines back.
constexpr const char* listScreens = R"JS(for (var i = 0; i < screenCount; ++i) {
  var g = screenGeometry(i);
  print(i + ' ' + g.x + ' ' + g.y + ' ' + g.width + ' ' + g.height + '\n');
})JS";

// A JavaScript string literal of `text`; JSON's escapes are JavaScript's.
std::string literal(const std::string& text) {
  // JSON escaping of quotes, backslashes and control characters keeps the address from ending the
  // script's string early.
  JsonWriter writer;
  writer.string(text);
  return writer.text();
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::unique_ptr<PlasmaDesktopPictures> PlasmaDesktopPictures::create(const ScreenProviding& screens) {
  std::string error;
  // The reason for failure is discarded; create only reports that there is no bus.
  auto bus = sessionBus(error);
  if (!bus) return nullptr;
  return std::unique_ptr<PlasmaDesktopPictures>(new PlasmaDesktopPictures(screens, std::move(bus)));
}

bool PlasmaDesktopPictures::answers() {
  std::string error;
  auto bus = sessionBus(error);
  // Needs both a session bus and a shell that is running or can be started on it.
  return bus && sessionServiceAnswers(bus.get(), service);
}

PlasmaDesktopPictures::PlasmaDesktopPictures(const ScreenProviding& screens, GObjectPtr<GDBusConnection> bus)
    : screens_(screens), bus_(std::move(bus)) {}

std::vector<DisplayIdentifier> PlasmaDesktopPictures::connectedDisplays() const { return identifiedScreens(screens_.screens()); }

std::optional<std::string> PlasmaDesktopPictures::evaluate(const std::string& script, std::string& error) const {
  // A null reply type accepts any reply shape; the shape is checked below.
  auto reply = callSessionService(bus_.get(), service, objectPath, interfaceName, "evaluateScript",
                                  g_variant_new("(s)", script.c_str()), nullptr, error);
  if (!reply) return std::nullopt;
  // Older shells answer nothing, newer ones what the script printed.
  if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(s)"))) return std::string();
  const gchar* output = nullptr;
  // "&s" borrows the string inside the reply, so it is copied before the reply is released.
  g_variant_get(reply.get(), "(&s)", &output);
  return std::string(output);
}

std::vector<DesktopMonitorName> PlasmaDesktopPictures::parseScreenListing(const std::string& output) {
  std::vector<DesktopMonitorName> screens;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string number;
    ScreenFrame frame;
    // Lines that do not give all five fields are skipped. The number stays text because it is
    // spliced into later scripts.
    if (fields >> number >> frame.x >> frame.y >> frame.width >> frame.height) screens.push_back({number, frame});
  }
  return screens;
}

std::optional<std::string> PlasmaDesktopPictures::screenNumber(const DisplayIdentifier& display, std::string& error) const {
  const auto screen = screenWithIdentifier(screens_.screens(), display);
  if (!screen) {
    error = "display " + display.rawValue() + " is not connected";
    return std::nullopt;
  }
  const auto listing = evaluate(listScreens, error);
  if (!listing) return std::nullopt;
  // The listed screen is chosen by desktopMonitorName from this screen and the geometries Plasma
  // reported.
  auto number = desktopMonitorName(*screen, parseScreenListing(*listing));
  if (!number) error = "Plasma has no screen at the place of display " + display.rawValue();
  return number;
}

std::optional<DesktopPicture> PlasmaDesktopPictures::currentPicture(const DisplayIdentifier& display) {
  std::string error;
  const auto screen = screenNumber(display, error);
  if (!screen) return std::nullopt;
  const std::string script = "var ds = desktops();\n"
                             "for (var i = 0; i < ds.length; ++i) {\n"
                             "  if (ds[i].screen != " + *screen + ") continue;\n"
                             "  ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];\n"
                             "  print(ds[i].wallpaperPlugin + '\\n' + ds[i].readConfig('Image') + '\\n');\n"
                             "  break;\n"
                             "}\n";
  const auto output = evaluate(script, error);
  if (!output) return std::nullopt;
  std::istringstream lines(*output);
  std::string plugin;
  std::string image;
  // The script prints the plugin on the first line and the image on the second; if no desktop
  // matched, both stay empty.
  std::getline(lines, plugin);
  std::getline(lines, image);
  image = trimmed(image);
  // A slideshow, a colour or another plugin's picture cannot be put back as an image.
  if (trimmed(plugin) != "org.kde.image" || image.empty()) return std::nullopt;
  // A plain path becomes a file URI, while an image already stored as a URI is kept as it is.
  if (g_path_is_absolute(image.c_str())) {
    GCharPtr address(g_filename_to_uri(image.c_str(), nullptr, nullptr));
    if (!address) return std::nullopt;
    image = address.get();
  }
  return DesktopPicture{image, {}};
}

std::optional<std::string> PlasmaDesktopPictures::setPicture(const DisplayIdentifier& display, const DesktopPicture& picture) {
  std::string error;
  const auto screen = screenNumber(display, error);
  if (!screen) return error;
  const std::string script = "var ds = desktops();\n"
                             "var changed = 0;\n"
                             "for (var i = 0; i < ds.length; ++i) {\n"
                             "  if (ds[i].screen != " + *screen + ") continue;\n"
                             "  ds[i].wallpaperPlugin = 'org.kde.image';\n"
                             "  ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];\n"
                             "  ds[i].writeConfig('Image', " + literal(picture.address) + ");\n"
                             "  ds[i].writeConfig('FillMode', " + std::to_string(scaledAndCropped) + ");\n"
                             "  ++changed;\n"
                             "}\n"
                             "print(changed);\n";
  const auto output = evaluate(script, error);
  if (!output) return error;
  // Only an explicit "0" is a failure. A shell that prints nothing gives "", which is not "0", so
  // it counts as success.
  if (trimmed(*output) == "0") return "Plasma has no desktop on screen " + *screen;
  return std::nullopt;
}

}  // namespace orvelle
