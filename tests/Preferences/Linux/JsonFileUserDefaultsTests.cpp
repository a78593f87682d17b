#include "Preferences/Linux/JsonFileUserDefaults.h"

#include <dirent.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Preferences/PreferencesStore.h"
#include "fakes/CapturingLogSink.h"
#include "fixtures/ChildProcess.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;

const std::string key(preferencesDefaultsKey);

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// One temporary XDG_CONFIG_HOME for the whole process (GLib reads it once);
// every test starts without the application's folder.
class JsonFileUserDefaultsTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("XDG_CONFIG_HOME", configHome().path().c_str(), 1); }
  static const testing::TemporaryFolder& configHome() {
    static testing::TemporaryFolder home;
    return home;
  }

  void SetUp() override {
    folder = configHome().file("tech.brackwell.Orvelle");
    path = folder + "/defaults.json";
    for (const auto& name : folderEntries(folder)) unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
  }

  void makeFolder() { ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0700), 0); }

  std::string folder;
  std::string path;
};

TEST_F(JsonFileUserDefaultsTests, LivesInTheUserConfigFolder) {
  EXPECT_EQ(JsonFileUserDefaults::standardPath(), path);
}

TEST_F(JsonFileUserDefaultsTests, PreferencesRoundTripAcrossTwoInstancesAsReadableJson) {
  WallpaperPreferences changed;
  {
    JsonFileUserDefaults defaults;
    PreferencesStore store(defaults);
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << "nothing is written at first start";
    store.modifyPreferences([](WallpaperPreferences& p) {
      p.userPaused = true;
      p.wallpaperAddress = "https://example.org/a b/\"q\"";
      p.perDisplayWallpaperAddresses["D1"] = "file:///home/u/page.html";
    });
    changed = store.preferences();
  }
  // The folder is the user's alone, the file too.
  struct stat folderInfo {};
  ASSERT_EQ(stat(folder.c_str(), &folderInfo), 0);
  EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"defaults.json"});

  // The value is the JSON object itself, not an opaque blob.
  const auto file = nlohmann::json::parse(readFile(path));
  ASSERT_TRUE(file.at(key).is_object());
  EXPECT_EQ(file.at(key).at("userPaused"), true);
  EXPECT_EQ(file.at(key).at("wallpaperAddress"), "https://example.org/a b/\"q\"");

  JsonFileUserDefaults again;
  PreferencesStore second(again);
  EXPECT_EQ(second.preferences(), changed);
}

TEST_F(JsonFileUserDefaultsTests, DataRoundTripsWhateverItHolds) {
  struct Case {
    const char* name;
    std::string data;
    std::string readBack;  // compact JSON for JSON text; the same bytes otherwise
  };
  const Case cases[] = {
      {"JSON object", "{ \"a\" : [1, 2.5, \"x\\/y\"] }", R"({"a":[1,2.5,"x/y"]})"},
      {"JSON scalar", "42", "42"},
      {"text that is not JSON", "hello", "hello"},
      {"binary", std::string("\x00\xff\x10", 3), std::string("\x00\xff\x10", 3)},
      {"invalid UTF-8 in a JSON string", "\"\xc3\x28\"", "\"\xc3\x28\""},
      {"object that looks like our wrapper", R"({"$base64":"AAAA"})", R"({"$base64":"AAAA"})"},
      {"number beyond a double", "1e999", "1e999"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      JsonFileUserDefaults defaults;
      defaults.setData("k", bytesOf(c.data));
      EXPECT_EQ(defaults.dataForKey("k"), bytesOf(c.readBack));
    }
    JsonFileUserDefaults reopened;
    EXPECT_EQ(reopened.dataForKey("k"), bytesOf(c.readBack));
  }
}

TEST_F(JsonFileUserDefaultsTests, OtherKeysSurviveAWrite) {
  makeFolder();
  writeFile(path, R"({"other.key": {"$base64": "aGk="}, "number": 7})");
  JsonFileUserDefaults defaults;
  defaults.setData(key, bytesOf("{}"));
  JsonFileUserDefaults reopened;
  EXPECT_EQ(reopened.dataForKey("other.key"), bytesOf("hi"));
  EXPECT_EQ(reopened.dataForKey("number"), bytesOf("7"));
  EXPECT_EQ(reopened.dataForKey(key), bytesOf("{}"));
  EXPECT_FALSE(reopened.dataForKey("missing").has_value());
}

TEST_F(JsonFileUserDefaultsTests, MalformedBase64IsNotData) {
  makeFolder();
  writeFile(path, R"({"a": {"$base64": "not base64!"}, "b": {"$base64": 5}})");
  JsonFileUserDefaults defaults;
  EXPECT_FALSE(defaults.dataForKey("a").has_value());
  EXPECT_FALSE(defaults.dataForKey("b").has_value());
}

TEST_F(JsonFileUserDefaultsTests, UnusableFileGivesDefaultsLogsOnceAndStaysUntouchedUntilTheFirstChange) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"not JSON", "garbage \x01\x02 {"},
      {"truncated", "{\"tech.brackwell.orvelle.preferences\": {\"userPaused\": tr"},
      {"not an object", "[1, 2, 3]"},
      {"invalid UTF-8", "{\"k\": \"\xff\"}"},
      {"empty", ""},
      {"deeply nested", std::string(100000, '[')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    makeFolder();
    writeFile(path, c.bytes);
    CapturingLogSink logs;
    JsonFileUserDefaults defaults;
    PreferencesStore store(defaults);
    EXPECT_EQ(store.preferences(), WallpaperPreferences{});
    ASSERT_EQ(logs.records.size(), 1u);
    EXPECT_EQ(logs.records[0].level, LogLevel::error);
    EXPECT_EQ(logs.records[0].category, LogCategory::preferences);

    store.setPreferences(WallpaperPreferences{});
    store.modifyPreferences([](WallpaperPreferences& p) { p.menuBarIconVisible = true; });
    EXPECT_EQ(readFile(path), c.bytes);

    store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = true; });
    JsonFileUserDefaults reopened;
    EXPECT_EQ(PreferencesStore(reopened).preferences().userPaused, true);
    // The unusable bytes are kept beside the new file, once.
    EXPECT_EQ(readFile(path + ".unreadable"), c.bytes);
    ASSERT_EQ(logs.records.size(), 2u);
    EXPECT_EQ(logs.records[1].message, "kept the unreadable user defaults as " + path + ".unreadable");
    store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = false; });
    EXPECT_EQ(readFile(path + ".unreadable"), c.bytes);
    EXPECT_EQ(logs.records.size(), 2u);
  }
}

TEST_F(JsonFileUserDefaultsTests, UnreadableFileIsLoggedAndLeftAlone) {
  makeFolder();
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);  // a folder where the file should be
  CapturingLogSink logs;
  JsonFileUserDefaults defaults;
  EXPECT_FALSE(defaults.dataForKey(key).has_value());
  EXPECT_EQ(logs.records.size(), 1u);
  rmdir(path.c_str());
}

TEST_F(JsonFileUserDefaultsTests, EqualAssignmentLeavesTheFileUntouched) {
  {
    JsonFileUserDefaults defaults;
    PreferencesStore store(defaults);
    store.modifyPreferences([](WallpaperPreferences& p) { p.reloadIntervalInMinutes = 5; });
  }
  const std::string before = readFile(path);
  struct stat infoBefore {};
  ASSERT_EQ(stat(path.c_str(), &infoBefore), 0);

  JsonFileUserDefaults defaults;
  PreferencesStore store(defaults);
  WallpaperPreferences same = store.preferences();
  store.setPreferences(same);
  store.modifyPreferences([](WallpaperPreferences& p) { p.reloadIntervalInMinutes = 5; });

  struct stat infoAfter {};
  ASSERT_EQ(stat(path.c_str(), &infoAfter), 0);
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(infoAfter.st_ino, infoBefore.st_ino) << "the file was replaced";
  EXPECT_EQ(infoAfter.st_mtim.tv_sec, infoBefore.st_mtim.tv_sec);
  EXPECT_EQ(infoAfter.st_mtim.tv_nsec, infoBefore.st_mtim.tv_nsec);
}

TEST_F(JsonFileUserDefaultsTests, EveryWriteReplacesTheFileAndLeavesNoTemporaryBehind) {
  JsonFileUserDefaults defaults;
  PreferencesStore store(defaults);
  for (int i = 0; i < 3; ++i) store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = !p.userPaused; });
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"defaults.json"});
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  JsonFileUserDefaults reopened;
  EXPECT_TRUE(PreferencesStore(reopened).preferences().userPaused);
}

TEST_F(JsonFileUserDefaultsTests, ExistingWiderModeIsNarrowedByTheNextWrite) {
  makeFolder();
  writeFile(path, "{}");
  chmod(path.c_str(), 0644);
  JsonFileUserDefaults defaults;
  defaults.setData(key, bytesOf("{}"));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(JsonFileUserDefaultsTests, FailedWriteIsLoggedLeavesNoTemporaryAndKeepsTheValueForTheNextWrite) {
  JsonFileUserDefaults defaults;
  defaults.setData("k", bytesOf("1"));
  // A non-empty folder in the file's place makes the final rename fail, even for root.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  writeFile(path + "/keep", "x");
  CapturingLogSink logs;
  defaults.setData("k", bytesOf("2"));
  EXPECT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(readFile(path + "/keep"), "x");
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"defaults.json"});
  EXPECT_EQ(defaults.dataForKey("k"), bytesOf("2"));

  unlink((path + "/keep").c_str());
  rmdir(path.c_str());
  defaults.setData("other", bytesOf("3"));
  JsonFileUserDefaults reopened;
  EXPECT_EQ(reopened.dataForKey("k"), bytesOf("2"));
}

}  // namespace
}  // namespace orvelle
