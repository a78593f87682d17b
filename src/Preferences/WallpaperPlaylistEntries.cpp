/*
 * Converts between the multi-line text of an address field and the stored preferences, where a
 * field holds either one address or a playlist. A field text splits into trimmed, non-blank lines.
 * More than one line, or a single line naming a media folder without index.html, makes a playlist.
 * Storing a playlist also stores a plain address beside it: the first valid entry, or a folder's
 * first media file. Reading a field back prefers a non-empty playlist over that address.
 */
#include "Preferences/WallpaperPlaylistEntries.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Foundation/FileAddress.h"
#include "Foundation/TextTrimming.h"
#include "Preferences/WallpaperAddressRules.h"

namespace orvelle {

std::vector<std::string> playlistEntriesOfText(std::string_view text) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  // The `<=` runs one more pass on the empty tail after a final '\n'. Example: "a\n\n b" gives
  // {"a", "b"}, and an empty text gives no entries.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = trimmingWhitespaceAndNewlines(text.substr(start, end - start));
    if (!line.empty()) entries.emplace_back(line);
    start = end + 1;
  }
  return entries;
}

std::string playlistTextOfEntries(const std::vector<std::string>& entries) {
  std::string text;
  for (const auto& entry : entries) {
    if (!text.empty()) text += '\n';
    text += entry;
  }
  return text;
}

std::optional<std::string> playlistFolderPath(std::string_view entry) {
  const auto trimmed = trimmingWhitespaceAndNewlines(entry);
  std::optional<std::string> path;
  if (trimmed.starts_with('/')) {
    path = std::string(trimmed);
  } else if (trimmed == "~" || trimmed.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::nullopt;
    path = std::string(home) + std::string(trimmed.substr(1));
  } else if (trimmed.starts_with("file:")) {
    path = localPathOfAddress(trimmed);
  }
  // Anything else, such as an http address, names no folder.
  if (!path) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_directory(*path, error)) return std::nullopt;
  // A folder holding index.html is a page, not a playlist, which matches how address normalisation
  // shows such a folder.
  if (std::filesystem::is_regular_file(std::filesystem::path(*path) / "index.html", error)) return std::nullopt;
  return std::filesystem::path(*path).lexically_normal().string();
}

std::vector<std::string> mediaFilesInFolder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return files;
  // Items are classed by extension through their file addresses, the same rule used for single
  // files; pages and items that cannot be checked are skipped.
  for (const auto& item : it) {
    std::error_code itemError;
    if (!item.is_regular_file(itemError)) continue;
    const auto path = item.path().string();
    const auto kind = localWallpaperKind(fileAddressForPath(path));
    if (kind == LocalWallpaperKind::video || kind == LocalWallpaperKind::picture) files.push_back(path);
  }
  // Sorting makes the order independent of directory iteration, whose order the filesystem leaves
  // unspecified.
  std::sort(files.begin(), files.end());
  return files;
}

bool entriesMakePlaylist(const std::vector<std::string>& entries) {
  // One plain address is not a list, but a single folder is; an empty field is neither.
  return entries.size() > 1 || (entries.size() == 1 && playlistFolderPath(entries.front()));
}

std::string addressShownWithoutPlaylists(const std::vector<std::string>& entries) {
  for (const auto& entry : entries) {
    if (const auto folder = playlistFolderPath(entry)) {
      const auto files = mediaFilesInFolder(*folder);
      // An empty folder is passed over for the next entry.
      if (!files.empty()) return files.front();
      continue;
    }
    if (isValidWallpaperAddress(entry)) return entry;
  }
  return {};
}

std::string storedFieldText(const WallpaperPreferences& preferences, const std::optional<std::string>& displayId) {
  if (!displayId) {
    // A non-empty list wins over the address stored beside it.
    if (!preferences.wallpaperPlaylist.empty()) return playlistTextOfEntries(preferences.wallpaperPlaylist);
    return preferences.wallpaperAddress;
  }
  if (const auto list = preferences.perDisplayWallpaperPlaylists.find(*displayId);
      list != preferences.perDisplayWallpaperPlaylists.end() && !list->second.empty()) {
    return playlistTextOfEntries(list->second);
  }
  const auto address = preferences.perDisplayWallpaperAddresses.find(*displayId);
  return address == preferences.perDisplayWallpaperAddresses.end() ? std::string() : address->second;
}

std::map<std::string, std::string> storedPerDisplayFieldTexts(const WallpaperPreferences& preferences) {
  std::map<std::string, std::string> texts = preferences.perDisplayWallpaperAddresses;
  for (const auto& [id, list] : preferences.perDisplayWallpaperPlaylists) {
    // A display's non-empty list replaces its address text; an empty list leaves the address in
    // place.
    if (!list.empty()) texts[id] = playlistTextOfEntries(list);
  }
  return texts;
}

std::string normalizedFieldText(std::string_view text) { return playlistTextOfEntries(playlistEntriesOfText(text)); }

bool isValidFieldText(std::string_view text) {
  const auto entries = playlistEntriesOfText(text);
  // A text that is not a list is checked whole, so an empty field stays valid.
  if (entries.size() <= 1 && !entriesMakePlaylist(entries)) return isValidWallpaperAddress(text);
  // Every entry must pass. A folder counts even when it holds no media, since playlistFolderPath
  // does not look inside it.
  return std::all_of(entries.begin(), entries.end(),
                     [](const std::string& entry) { return isValidWallpaperAddress(entry) || playlistFolderPath(entry); });
}

void storeFieldText(WallpaperPreferences& preferences, const std::optional<std::string>& displayId, std::string_view text) {
  auto entries = playlistEntriesOfText(text);
  const bool list = entriesMakePlaylist(entries);
  // A single address is stored trimmed; a list stores its fallback address beside it.
  const std::string address = list ? addressShownWithoutPlaylists(entries) : normalizedFieldText(text);
  if (!displayId) {
    preferences.wallpaperAddress = address;
    preferences.wallpaperPlaylist = list ? std::move(entries) : std::vector<std::string>{};
    return;
  }
  if (list) {
    preferences.perDisplayWallpaperPlaylists[*displayId] = std::move(entries);
  } else {
    preferences.perDisplayWallpaperPlaylists.erase(*displayId);
  }
  // Removing an empty address leaves the display without its own entry, so wallpaperAddressFor
  // falls back to the shared address.
  if (address.empty()) {
    preferences.perDisplayWallpaperAddresses.erase(*displayId);
  } else {
    preferences.perDisplayWallpaperAddresses[*displayId] = address;
  }
}

}  // namespace orvelle
