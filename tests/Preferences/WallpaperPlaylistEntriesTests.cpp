/*
 * Checks playlists in wallpaper preferences: how WallpaperPreferences encodes and decodes the list
 * keys, and how the helpers turn a multi-line field text into entries. storeFieldText writes a
 * field's text into a record, and storedFieldText reads it back. A record written with a list also
 * carries a single plain address, so a reader that drops the list keys still finds one it can
 * show. A fixture creates a temporary folder and files on demand, so folder entries expand to real
 * media files.
 */
#include "Preferences/WallpaperPlaylistEntries.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "Preferences/WallpaperAddressRules.h"
#include "Preferences/WallpaperPreferences.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, which is removed with everything in it when the fixture
// is destroyed.
class PlaylistEntriesTests : public ::testing::Test {
 protected:
  PlaylistEntriesTests() {
    char pattern[] = "/tmp/orvelle-entries-XXXXXX";
    // mkdtemp rewrites the X characters of the writable array in place and returns the new
    // folder's path.
    root = mkdtemp(pattern);
  }
  ~PlaylistEntriesTests() override { fs::remove_all(root); }

  // Creates any missing parent folders first, so nested names such as "f/d/e.png" need one call.
  // It then writes a short non-empty file and returns its full path.
  std::string file(const std::string& name) {
    const auto path = root / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "media";
    return path.string();
  }

  fs::path root;
};

// What Orvelle without lists reads of a record: every key it knows, the others ignored.
WallpaperPreferences readWithoutLists(const std::string& text) {
  // Erasing the five list keys before decoding leaves exactly what a reader that knows only the
  // older keys would see.
  auto document = nlohmann::json::parse(text);
  for (const char* key : {"wallpaperPlaylist", "perDisplayWallpaperPlaylists", "playlistRotation", "playlistIntervalInMinutes",
                          "playlistShuffled"}) {
    document.erase(key);
  }
  auto decoded = WallpaperPreferences::fromJson(document.dump());
  // A failed decode is reported, but default preferences are still returned so the caller's checks
  // keep running.
  EXPECT_TRUE(decoded);
  return decoded.value_or(WallpaperPreferences{});
}

// A record with every older key and no list key decodes with no playlist, rotation "never" and
// shuffling off. It re-encodes byte for byte, escaped slashes included. The defaults also
// round-trip unchanged.
TEST(WallpaperPlaylistPreferencesTests, ARecordWithoutListsReadsAndWritesBackByteForByte) {
  const std::string older =
      "{\"wallpaperEnabled\":false,\"wallpaperAddress\":\"file:\\/\\/\\/home\\/p\\/clip.webm\","
      "\"perDisplayWallpaperAddresses\":{\"A\\/1\":\"https:\\/\\/x.example\"},\"reloadIntervalInMinutes\":15,\"userPaused\":true,"
      "\"pauseWhenOnBattery\":true,\"pauseInLowPowerMode\":false,\"synchronizeSystemWallpaper\":true,"
      "\"originalSystemWallpaperAddresses\":{\"K\":\"file:\\/\\/\\/p.png\"},\"menuBarIconVisible\":false,"
      "\"mediaFit\":\"centre\",\"perDisplayMediaFits\":{\"A\\/1\":\"fit\"}}";
  const auto decoded = WallpaperPreferences::fromJson(older);
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->hasPlaylist());
  EXPECT_EQ(decoded->playlistRotation, "never");
  EXPECT_FALSE(decoded->playlistShuffled);
  EXPECT_EQ(decoded->jsonText(), older);
  EXPECT_EQ(WallpaperPreferences::fromJson(WallpaperPreferences().jsonText())->jsonText(), WallpaperPreferences().jsonText());
}

// List keys are appended after all older keys, in the order shown, and only when set. Everything
// before them is the default text unchanged.
TEST(WallpaperPlaylistPreferencesTests, ListKeysAreWrittenAfterTheOthersOnlyWhenSetAndReadBack) {
  const std::string older = WallpaperPreferences().jsonText();
  WallpaperPreferences preferences;
  preferences.wallpaperPlaylist = {"https://a.example", "~/Videos"};
  preferences.perDisplayWallpaperPlaylists = {{"B/2", {"/p/x.png", "/p/y.png"}}};
  preferences.playlistRotation = "interval";
  preferences.playlistIntervalInMinutes = 15;
  preferences.playlistShuffled = true;
  const std::string text = preferences.jsonText();
  // Dropping the final '}' of the default text puts the list keys straight after its last key,
  // joined by a comma.
  EXPECT_EQ(text, older.substr(0, older.size() - 1) +
                      ",\"wallpaperPlaylist\":[\"https:\\/\\/a.example\",\"~\\/Videos\"],"
                      "\"perDisplayWallpaperPlaylists\":{\"B\\/2\":[\"\\/p\\/x.png\",\"\\/p\\/y.png\"]},"
                      "\"playlistRotation\":\"interval\",\"playlistIntervalInMinutes\":15,\"playlistShuffled\":true}");
  const auto decoded = WallpaperPreferences::fromJson(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, preferences);
  EXPECT_EQ(decoded->jsonText(), text);
}

// A list key of the wrong shape fails the whole decode with a fixed reason. A per-display map
// whose value is not a list gives the list-of-strings reason, while a map that is not an object
// gives the object reason.
TEST(WallpaperPlaylistPreferencesTests, ListKeysOfTheWrongShapeFailTheDecodeWithAReason) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"wallpaperPlaylist":"https://a.example"})", "\"wallpaperPlaylist\" is not a list of strings"},
      {R"({"wallpaperPlaylist":["a",1]})", "\"wallpaperPlaylist\" is not a list of strings"},
      {R"({"perDisplayWallpaperPlaylists":{"A":"x"}})", "\"perDisplayWallpaperPlaylists\" is not a list of strings"},
      {R"({"perDisplayWallpaperPlaylists":[]})", "\"perDisplayWallpaperPlaylists\" is not an object of lists of strings"},
      {R"({"playlistShuffled":"yes"})", "\"playlistShuffled\" is not a Boolean"},
  };
  for (const auto& [text, reason] : cases) {
    // A fresh error string per case, so one case's reason cannot satisfy the next.
    std::string error;
    EXPECT_FALSE(WallpaperPreferences::fromJson(text, error)) << text;
    EXPECT_EQ(error, reason) << text;
  }
}

// Storing list text in the shared field and in display "B" also writes a single address. That
// address is the first entry, or for a folder its first media file by name ("a.webm" before
// "b.png"). An empty folder is skipped, so the next entry is used. A reader without lists must see
// that address, and it must normalize.
TEST_F(PlaylistEntriesTests, AStoredListLeavesAnAddressThatOrvelleWithoutListsCanShow) {
  const auto folder = (root / "clips").string();
  const auto firstClip = file("clips/a.webm");
  file("clips/b.png");
  fs::create_directories(root / "empty");
  struct Case {
    const char* name;
    std::string text;
    std::string sharedAddress;
  };
  const Case cases[] = {
      {"addresses", "https://a.example\nhttps://b.example", "https://a.example"},
      {"a folder first", folder + "\nhttps://b.example", firstClip},
      {"an empty folder first", (root / "empty").string() + "\nhttps://b.example", "https://b.example"},
      {"a folder alone", folder, firstClip},
  };
  for (const auto& example : cases) {
    WallpaperPreferences preferences;
    // std::nullopt selects the shared field, while a display name selects that display's field.
    storeFieldText(preferences, std::nullopt, example.text);
    storeFieldText(preferences, "B", example.text);
    EXPECT_TRUE(preferences.hasPlaylist()) << example.name;
    const auto old = readWithoutLists(preferences.jsonText());
    EXPECT_EQ(old.wallpaperAddress, example.sharedAddress) << example.name;
    EXPECT_EQ(old.perDisplayWallpaperAddresses.at("B"), example.sharedAddress) << example.name;
    EXPECT_TRUE(normalizedWallpaperAddress(old.wallpaperAddress)) << example.name;
    // And the field shows the list again.
    EXPECT_EQ(storedFieldText(preferences, std::nullopt), normalizedFieldText(example.text)) << example.name;
    EXPECT_EQ(storedFieldText(preferences, std::string("B")), normalizedFieldText(example.text)) << example.name;
  }
}

TEST_F(PlaylistEntriesTests, OneAddressClearsTheListItReplaces) {
  WallpaperPreferences preferences;
  storeFieldText(preferences, std::nullopt, "https://a.example\nhttps://b.example");
  storeFieldText(preferences, "B", "https://a.example\nhttps://b.example");
  storeFieldText(preferences, std::nullopt, "  https://c.example ");
  storeFieldText(preferences, "B", "");
  EXPECT_FALSE(preferences.hasPlaylist());
  EXPECT_EQ(preferences.wallpaperAddress, "https://c.example");
  EXPECT_TRUE(preferences.perDisplayWallpaperAddresses.empty());
  EXPECT_EQ(preferences.jsonText(), [] {
    WallpaperPreferences plain;
    plain.wallpaperAddress = "https://c.example";
    return plain.jsonText();
  }());
}

TEST_F(PlaylistEntriesTests, FieldTextsAreCheckedEntryByEntry) {
  const auto folder = (root / "clips").string();
  file("clips/a.webm");
  file("site/index.html");
  struct Case {
    std::string text;
    bool valid;
    bool list;
  };
  const Case cases[] = {
      {"", true, false},
      {"https://a.example", true, false},
      {"\n  https://a.example \n\n", true, false},
      {"https://a.example\nhttps://b.example", true, true},
      {"https://a.example\nftp://b.example", false, true},
      {folder, true, true},
      {"file://" + folder, true, true},
      {(root / "site").string(), true, false},
      {(root / "site").string() + "\n" + folder, true, true},
      {"not an address", false, false},
  };
  for (const auto& example : cases) {
    EXPECT_EQ(isValidFieldText(example.text), example.valid) << example.text;
    EXPECT_EQ(entriesMakePlaylist(playlistEntriesOfText(example.text)), example.list) << example.text;
  }
}

// Only the folder's own videos and pictures are listed, with the extension matched in any case and
// sorted by name. Text files, pages and files in subfolders are left out, and a missing folder
// gives an empty list.
TEST_F(PlaylistEntriesTests, AFolderHoldsItsVideosAndPicturesSortedByName) {
  file("f/b.PNG");
  file("f/a.mp4");
  file("f/c.txt");
  file("f/d/e.png");
  file("f/index.htm");
  EXPECT_EQ(mediaFilesInFolder((root / "f").string()),
            (std::vector<std::string>{(root / "f/a.mp4").string(), (root / "f/b.PNG").string()}));
  EXPECT_TRUE(mediaFilesInFolder((root / "none").string()).empty());
}

}  // namespace
}  // namespace orvelle
