#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// Where the playlist a display shows stands.
struct ControlPlaylistStatus {
  // 1-based; 0 when no entry can be shown.
  std::size_t position = 0;
  std::size_t count = 0;
  // The entry shown; empty for the built-in page.
  std::string entry;
  // Whether the list is the display's own rather than the shared one.
  bool ownList = false;

  bool operator==(const ControlPlaylistStatus&) const = default;
};

// One display as a script sees it.
struct ControlDisplayStatus {
  std::string identifier;
  // What the settings window calls it ("DP-1 · Dell U2720Q").
  std::string name;
  // "DP-1"; empty where the platform does not say.
  std::string connector;
  // In logical pixels.
  double width = 0;
  double height = 0;
  // The page it shows; empty for the built-in page.
  std::string address;
  // Whether the address is the display's own rather than the shared one.
  bool ownAddress = false;
  // Other windows hide all of it, so its page does not draw.
  bool covered = false;
  // The playlist it shows, if any (written only then).
  std::optional<ControlPlaylistStatus> playlist;

  bool operator==(const ControlDisplayStatus&) const = default;
};

// The last measured cost of the wallpaper (only while somebody observes it).
struct ControlEnergyStatus {
  double processorPercentage = 0;
  double graphicsPercentage = 0;
  std::uint64_t memoryFootprintInBytes = 0;
  // "Low", "High", … as the settings window names the level.
  std::string impact;

  bool operator==(const ControlEnergyStatus&) const = default;
};

// A snapshot of the running program for `status`, `displays` and the D-Bus
// properties; one value so that all three say the same.
struct ControlStatus {
  // "playing", "paused" or "off".
  std::string state = "playing";
  // Every rule that holds the wallpaper paused now, the deciding one first
  // ("userPaused", "screenLocked", …); empty unless paused.
  std::vector<std::string> reasons;
  // The tray menu's status line.
  std::string statusLine;
  bool interacting = false;
  std::vector<ControlDisplayStatus> displays;
  std::optional<ControlEnergyStatus> energy;

  bool operator==(const ControlStatus&) const = default;
};

// The documented object: {"state", "reasons", "statusLine", "interacting",
// "displays": [{"identifier", "name", "connector", "width", "height",
// "address", "ownAddress", "covered", and while a list is shown "playlist":
// {"position", "count", "entry", "ownList"}}], "energy": null or {"processorPercent",
// "graphicsPercent", "memoryBytes", "impact"}}, on one line.
std::string controlStatusJson(const ControlStatus& status);
// The same "displays" array alone.
std::string controlDisplaysJson(const std::vector<ControlDisplayStatus>& displays);

// For people: the status line, the reasons, then one line per display.
std::string controlStatusText(const ControlStatus& status);
// One line per display, tab-separated: the name to type (the connector, else
// the identifier), the name people read, the identifier.
std::string controlDisplaysText(const std::vector<ControlDisplayStatus>& displays);

}  // namespace orvelle
