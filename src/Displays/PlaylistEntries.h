#pragma once

#include <map>
#include <optional>
#include <string>

namespace orvelle {

// What the playlists show now, in place of the stored addresses: the shared
// list's item for every display without an address of its own, and the items
// of displays' own lists. An empty item means the built-in page.
struct PlaylistEntries {
  std::optional<std::string> shared;
  std::map<std::string, std::string> perDisplay;

  bool operator==(const PlaylistEntries&) const = default;
};

}  // namespace orvelle
