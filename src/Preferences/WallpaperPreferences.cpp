/*
 * Encodes wallpaper preferences as a JSON object, decodes them back, and resolves per-display
 * settings against the shared ones. Writing always emits the core members. The media fit, playlist
 * and rotation members are emitted only when they differ from "fill", empty, "never", 60 and
 * false. Decoding starts from a default-constructed record and reads every member in the same
 * order through MemberReader. In that reader a missing or null member keeps its default, and the
 * first member of the wrong type stops the decode with a message that names its key.
 */
#include "Preferences/WallpaperPreferences.h"

#include "BuildConfiguration.h"
#include "Foundation/DisplayIdentifier.h"
#include "Foundation/JsonReader.h"
#include "Foundation/JsonWriter.h"
#include "Foundation/TextTrimming.h"

namespace orvelle {

namespace {

// Keys come out in the map's sorted order, so the same map always gives the same text.
void writeMap(JsonWriter& writer, const std::map<std::string, std::string>& map) {
  writer.beginObject();
  for (const auto& [key, value] : map) {
    writer.key(key);
    writer.string(value);
  }
  writer.endObject();
}

void writeList(JsonWriter& writer, const std::vector<std::string>& list) {
  writer.beginArray();
  for (const auto& entry : list) writer.string(entry);
  writer.endArray();
}

// Reads one member: absent or null keeps the default; a value of another type
// fails the whole decode.
class MemberReader {
 public:
  // Both references must outlive the reader; `error` receives the message of the first mismatch.
  MemberReader(const nlohmann::json& object, std::string& error) : object_(object), error_(error) {}

  bool boolean(const char* key, bool& field) {
    const auto* value = find(key);
    if (!value) return true;
    if (!value->is_boolean()) return wrongType(key, "a Boolean");
    field = value->get<bool>();
    return true;
  }

  bool text(const char* key, std::string& field) {
    const auto* value = find(key);
    if (!value) return true;
    if (!value->is_string()) return wrongType(key, "a string");
    field = value->get<std::string>();
    return true;
  }

  bool integer(const char* key, std::int64_t& field) {
    const auto* value = find(key);
    if (!value) return true;
    // exactInt64 decides what counts as an integer; anything it rejects is reported as the wrong
    // type.
    const auto number = exactInt64(*value);
    if (!number) return wrongType(key, "an integer in the signed 64-bit range");
    field = *number;
    return true;
  }

  bool map(const char* key, std::map<std::string, std::string>& field) {
    const auto* value = find(key);
    if (!value) return true;
    if (!value->is_object()) return wrongType(key, "an object of strings");
    std::map<std::string, std::string> result;
    // A single non-string member discards the partial map and leaves the field untouched.
    for (const auto& [name, member] : value->items()) {
      if (!member.is_string()) return wrongType(key, "an object of strings");
      result.emplace(name, member.get<std::string>());
    }
    field = std::move(result);
    return true;
  }

  bool list(const char* key, std::vector<std::string>& field) {
    const auto* value = find(key);
    if (!value) return true;
    return readList(*value, key, field);
  }

  bool mapOfLists(const char* key, std::map<std::string, std::vector<std::string>>& field) {
    const auto* value = find(key);
    if (!value) return true;
    if (!value->is_object()) return wrongType(key, "an object of lists of strings");
    std::map<std::string, std::vector<std::string>> result;
    for (const auto& [name, member] : value->items()) {
      // result[name] creates the entry before it is read; on failure the whole local map is
      // dropped, so the field keeps its old value.
      if (!readList(member, key, result[name])) return false;
    }
    field = std::move(result);
    return true;
  }

 private:
  // Shared by list and mapOfLists; `key` is always the outer member's name, so a bad nested list
  // reports the enclosing key.
  bool readList(const nlohmann::json& value, const char* key, std::vector<std::string>& field) {
    if (!value.is_array()) return wrongType(key, "a list of strings");
    std::vector<std::string> result;
    for (const auto& member : value) {
      if (!member.is_string()) return wrongType(key, "a list of strings");
      result.push_back(member.get<std::string>());
    }
    field = std::move(result);
    return true;
  }

  const nlohmann::json* find(const char* key) const {
    const auto found = object_.find(key);
    // Treating null as absent means {"mediaFit": null} keeps the default.
    if (found == object_.end() || found->is_null()) return nullptr;
    return &*found;
  }
  bool wrongType(const char* key, const char* expected) {
    // Example: a string stored for userPaused gives "\"userPaused\" is not a Boolean".
    error_ = std::string("\"") + key + "\" is not " + expected;
    return false;
  }

  const nlohmann::json& object_;
  std::string& error_;
};

}  // namespace

std::string WallpaperPreferences::defaultWallpaperAddress() { return build::defaultWallpaperAddress; }

std::string WallpaperPreferences::wallpaperAddressFor(const DisplayIdentifier& display) const {
  const auto entry = perDisplayWallpaperAddresses.find(display.rawValue());
  // A per-display address that is blank or only whitespace counts as unset; otherwise the stored
  // text is returned untrimmed.
  if (entry != perDisplayWallpaperAddresses.end() && !trimmingWhitespaceAndNewlines(entry->second).empty()) {
    return entry->second;
  }
  return wallpaperAddress;
}

MediaFit WallpaperPreferences::mediaFitFor(const DisplayIdentifier& display) const {
  const auto entry = perDisplayMediaFits.find(display.rawValue());
  if (entry != perDisplayMediaFits.end()) {
    // An unknown per-display name falls through to the shared fit instead of failing.
    if (const auto fit = mediaFitNamed(entry->second)) return *fit;
  }
  // An unknown shared name reads as fill.
  return mediaFitNamed(mediaFit).value_or(MediaFit::fill);
}

std::string WallpaperPreferences::jsonText() const {
  // Texts here always come from valid UTF-8 (the decoder and the toolkit
  // guarantee it); a bad byte would be written as U+FFFD rather than lost.
  JsonWriter writer;
  writer.beginObject();
  writer.key("wallpaperEnabled");
  writer.boolean(wallpaperEnabled);
  writer.key("wallpaperAddress");
  writer.string(wallpaperAddress);
  writer.key("perDisplayWallpaperAddresses");
  writeMap(writer, perDisplayWallpaperAddresses);
  writer.key("reloadIntervalInMinutes");
  writer.integer(reloadIntervalInMinutes);
  writer.key("userPaused");
  writer.boolean(userPaused);
  writer.key("pauseWhenOnBattery");
  writer.boolean(pauseWhenOnBattery);
  writer.key("pauseInLowPowerMode");
  writer.boolean(pauseInLowPowerMode);
  writer.key("synchronizeSystemWallpaper");
  writer.boolean(synchronizeSystemWallpaper);
  writer.key("originalSystemWallpaperAddresses");
  writeMap(writer, originalSystemWallpaperAddresses);
  writer.key("menuBarIconVisible");
  writer.boolean(menuBarIconVisible);
  // Omitted members keep the decoder's default-constructed values on reading.
  if (mediaFit != "fill") {
    writer.key("mediaFit");
    writer.string(mediaFit);
  }
  if (!perDisplayMediaFits.empty()) {
    writer.key("perDisplayMediaFits");
    writeMap(writer, perDisplayMediaFits);
  }
  if (!wallpaperPlaylist.empty()) {
    writer.key("wallpaperPlaylist");
    writeList(writer, wallpaperPlaylist);
  }
  if (!perDisplayWallpaperPlaylists.empty()) {
    writer.key("perDisplayWallpaperPlaylists");
    writer.beginObject();
    // Displays and their lists come out in key order, and each list keeps its stored order.
    for (const auto& [display, list] : perDisplayWallpaperPlaylists) {
      writer.key(display);
      writeList(writer, list);
    }
    writer.endObject();
  }
  if (playlistRotation != "never") {
    writer.key("playlistRotation");
    writer.string(playlistRotation);
  }
  if (playlistIntervalInMinutes != 60) {
    writer.key("playlistIntervalInMinutes");
    writer.integer(playlistIntervalInMinutes);
  }
  if (playlistShuffled) {
    writer.key("playlistShuffled");
    writer.boolean(playlistShuffled);
  }
  writer.endObject();
  return writer.text();
}

std::optional<WallpaperPreferences> WallpaperPreferences::fromJson(std::string_view text) {
  // For callers that do not need the reason for a failure.
  std::string ignored;
  return fromJson(text, ignored);
}

std::optional<WallpaperPreferences> WallpaperPreferences::fromJson(std::string_view text, std::string& errorDescription) {
  // errorDescription is handed to the parser as well as to the member reader, so a syntax error
  // and a type error report through the same string.
  const auto document = parseJsonDocument(text, &errorDescription);
  if (!document) return std::nullopt;
  if (!document->is_object()) {
    errorDescription = "the top level is not an object";
    return std::nullopt;
  }
  WallpaperPreferences preferences;
  MemberReader read(*document, errorDescription);
  // && stops at the first failing member, so errorDescription names only that member and later
  // members are not read.
  const bool decoded = read.boolean("wallpaperEnabled", preferences.wallpaperEnabled) &&
                       read.text("wallpaperAddress", preferences.wallpaperAddress) &&
                       read.map("perDisplayWallpaperAddresses", preferences.perDisplayWallpaperAddresses) &&
                       read.integer("reloadIntervalInMinutes", preferences.reloadIntervalInMinutes) &&
                       read.boolean("userPaused", preferences.userPaused) &&
                       read.boolean("pauseWhenOnBattery", preferences.pauseWhenOnBattery) &&
                       read.boolean("pauseInLowPowerMode", preferences.pauseInLowPowerMode) &&
                       read.boolean("synchronizeSystemWallpaper", preferences.synchronizeSystemWallpaper) &&
                       read.map("originalSystemWallpaperAddresses", preferences.originalSystemWallpaperAddresses) &&
                       read.boolean("menuBarIconVisible", preferences.menuBarIconVisible) &&
                       read.text("mediaFit", preferences.mediaFit) &&
                       read.map("perDisplayMediaFits", preferences.perDisplayMediaFits) &&
                       read.list("wallpaperPlaylist", preferences.wallpaperPlaylist) &&
                       read.mapOfLists("perDisplayWallpaperPlaylists", preferences.perDisplayWallpaperPlaylists) &&
                       read.text("playlistRotation", preferences.playlistRotation) &&
                       read.integer("playlistIntervalInMinutes", preferences.playlistIntervalInMinutes) &&
                       read.boolean("playlistShuffled", preferences.playlistShuffled);
  // On failure the partly filled record is discarded, and none of it reaches the caller.
  if (!decoded) return std::nullopt;
  return preferences;
}

}  // namespace orvelle
