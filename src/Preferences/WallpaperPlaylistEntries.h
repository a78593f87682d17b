#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Preferences/WallpaperPreferences.h"

namespace orvelle {

// The texts of a playlist as an address field holds it: one entry a line.

// The lines of `text`, trimmed, blank ones dropped.
std::vector<std::string> playlistEntriesOfText(std::string_view text);
// The entries one a line, as the field shows them.
std::string playlistTextOfEntries(const std::vector<std::string>& entries);

// The local folder an entry names when it stands for every video and picture
// in it: a path ("/…", "~/…") or file address of a folder without an
// "index.html" (a folder with one is a page). None for anything else.
std::optional<std::string> playlistFolderPath(std::string_view entry);

// The videos and pictures directly in `folder`, as absolute paths sorted by
// name; empty when it holds none or cannot be read.
std::vector<std::string> mediaFilesInFolder(const std::string& folder);

// Whether the entries make a list rather than one address: more than one, or
// a folder of media.
bool entriesMakePlaylist(const std::vector<std::string>& entries);

// What the stored address field holds beside a list, for a program that knows
// no lists: the first entry, or for a folder its first video or picture; empty
// when there is none (the built-in page, or for a display the shared address).
std::string addressShownWithoutPlaylists(const std::vector<std::string>& entries);

// What an address field holds, as one text: the display's (or, without
// `displayId`, the shared) list one entry a line, else its address.
std::string storedFieldText(const WallpaperPreferences& preferences, const std::optional<std::string>& displayId);
// Every display's own field text, for the displays that have one.
std::map<std::string, std::string> storedPerDisplayFieldTexts(const WallpaperPreferences& preferences);
// A field text as it is stored: its entries one a line (for one address, the address trimmed).
std::string normalizedFieldText(std::string_view text);
// Whether a field may be stored: empty, an address, or a list whose every
// entry is an address or a folder of media.
bool isValidFieldText(std::string_view text);
// Stores a field's text: a list goes to the playlist keys with the address
// beside it that a program without lists shows; one address clears the list.
// For a display, an empty text removes its own address and list.
void storeFieldText(WallpaperPreferences& preferences, const std::optional<std::string>& displayId, std::string_view text);

}  // namespace orvelle
