#include "App/ControlStatus.h"

#include <nlohmann/json.hpp>

#include <sstream>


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

std::string percentText(double value) {
  std::ostringstream text;
  text.precision(1);
  text << std::fixed << value << " %";
  return text.str();
}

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
    text << "Paused because:";
    for (const std::string& reason : status.reasons) text << " " << reason;
    text << "\n";
  }
  if (status.interacting) text << "Interacting with the wallpaper\n";
  for (const ControlDisplayStatus& display : status.displays) {
    text << display.name << ": " << (display.address.empty() ? std::string("built-in page") : display.address);
    if (display.ownAddress) text << " (own address)";
    if (display.covered) text << " (covered)";
    if (display.playlist) text << " (playlist " << display.playlist->position << " of " << display.playlist->count << ")";
    text << "\n";
  }
  if (status.energy) {
    text << "Energy: processor " << percentText(status.energy->processorPercentage) << ", graphics "
         << percentText(status.energy->graphicsPercentage) << ", memory " << (status.energy->memoryFootprintInBytes / (1024 * 1024))
         << " MB, impact " << status.energy->impact << "\n";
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
