#include "App/ControlStatus.h"

#include <nlohmann/json.hpp>

#include <sstream>

#include "Foundation/Translation.h"

namespace orvelle {

namespace {

using Json = nlohmann::ordered_json;

Json displayObject(const ControlDisplayStatus& display) {
  Json object = Json::object();
  object["identifier"] = display.identifier;
  object["name"] = display.name;
  object["connector"] = display.connector;
  object["width"] = display.width;
  object["height"] = display.height;
  object["address"] = display.address;
  object["ownAddress"] = display.ownAddress;
  object["covered"] = display.covered;
  if (display.playlist) {
    Json playlist = Json::object();
    playlist["position"] = display.playlist->position;
    playlist["count"] = display.playlist->count;
    playlist["entry"] = display.playlist->entry;
    playlist["ownList"] = display.playlist->ownList;
    object["playlist"] = playlist;
  }
  return object;
}

Json displaysArray(const std::vector<ControlDisplayStatus>& displays) {
  Json array = Json::array();
  for (const ControlDisplayStatus& display : displays) array.push_back(displayObject(display));
  return array;
}

// Bad UTF-8 in a page address or a monitor's name is replaced, never thrown.
std::string dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// "12.5 %", in the person's language ("12,5 %").
std::string percentText(double value) { return withValues(_("%s %%"), {decimalText(value, 1)}); }

}  // namespace

std::string controlStatusJson(const ControlStatus& status) {
  Json object = Json::object();
  object["state"] = status.state;
  object["reasons"] = status.reasons;
  object["statusLine"] = status.statusLine;
  object["interacting"] = status.interacting;
  object["displays"] = displaysArray(status.displays);
  if (status.energy) {
    Json energy = Json::object();
    energy["processorPercent"] = status.energy->processorPercentage;
    energy["graphicsPercent"] = status.energy->graphicsPercentage;
    energy["memoryBytes"] = status.energy->memoryFootprintInBytes;
    energy["impact"] = status.energy->impact;
    object["energy"] = energy;
  } else {
    object["energy"] = nullptr;
  }
  return dumped(object);
}

std::string controlDisplaysJson(const std::vector<ControlDisplayStatus>& displays) { return dumped(displaysArray(displays)); }

std::string controlStatusText(const ControlStatus& status) {
  std::ostringstream text;
  text << status.statusLine << "\n";
  if (!status.reasons.empty()) {
    // The reasons by the names --json gives them, for a person to look up or a script to grep.
    text << _("Paused because:");
    for (const std::string& reason : status.reasons) text << " " << reason;
    text << "\n";
  }
  if (status.interacting) text << _("Interacting with the wallpaper") << "\n";
  for (const ControlDisplayStatus& display : status.displays) {
    // TRANSLATORS: a display's name and the page it shows, in `orvelle status`.
    std::string line = withValues(_("%s: %s"), {display.name, display.address.empty() ? std::string(_("built-in page")) : display.address});
    if (display.ownAddress) line += std::string(" ") + _("(own address)");
    // TRANSLATORS: in `orvelle status`: a window covers the whole display, so its wallpaper pauses.
    if (display.covered) line += std::string(" ") + _("(covered)");
    // TRANSLATORS: in `orvelle status`: the display shows entry 2 of a playlist of 5.
    if (display.playlist) {
      line += std::string(" ") +
              withValues(_("(playlist %s of %s)"), {std::to_string(display.playlist->position), std::to_string(display.playlist->count)});
    }
    text << line << "\n";
  }
  if (status.energy) {
    // The impact arrives by its English name (as --json gives it) and is shown in the person's language.
    text << withValues(_("Energy: processor %s, graphics %s, memory %s MB, impact %s"),
                       {percentText(status.energy->processorPercentage), percentText(status.energy->graphicsPercentage),
                        std::to_string(status.energy->memoryFootprintInBytes / (1024 * 1024)), _(status.energy->impact.c_str())})
         << "\n";
  }
  return text.str();
}

std::string controlDisplaysText(const std::vector<ControlDisplayStatus>& displays) {
  std::ostringstream text;
  for (const ControlDisplayStatus& display : displays) {
    text << (display.connector.empty() ? display.identifier : display.connector) << "\t" << display.name << "\t" << display.identifier
         << "\n";
  }
  return text.str();
}

}  // namespace orvelle
