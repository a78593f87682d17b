/*
 * Tests the Linux JSON-file user-defaults store against real files in a temporary config home. The
 * preferences are stored as a JSON object, other JSON data is read back compacted, and an object
 * with a "$base64" member is read as encoded bytes. Further tests check folder and file modes,
 * write-by-replacement through temporary files, and keeping an unusable file as a .unreadable
 * copy. They also check start-up removal of leftover temporaries and the handling of symbolic
 * links, FIFOs and other users' files. chown to uid 65534 and the setpriv-run probe need root
 * privileges.
 */
#include "Preferences/Linux/JsonFileUserDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/GLibHandles.h"
#include "Preferences/PreferencesStore.h"
#include "fakes/CapturingLogSink.h"
#include "fixtures/ChildProcess.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;

// The store's preferences key, the same one spelled out in storedPaused.
const std::string key(preferencesDefaultsKey);

// Whole file as bytes; a missing or unreadable file gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Entry names without . and ..; a missing folder gives an empty list.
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
  // GLib reads XDG_CONFIG_HOME once, so it is set before any test and points at one folder that
  // lives for the process.
  static void SetUpTestSuite() { setenv("XDG_CONFIG_HOME", configHome().path().c_str(), 1); }
  static const testing::TemporaryFolder& configHome() {
    static testing::TemporaryFolder home;
    return home;
  }

  // Deletes each plain file in the application folder, then the folder, so each test starts
  // without it. Loop tests call this again per case.
  void SetUp() override {
    folder = configHome().file("tech.brackwell.Orvelle");
    path = folder + "/defaults.json";
    for (const auto& name : folderEntries(folder)) unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
  }

  // The folder is made 0700, the same mode a first write gives it.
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
    // The store is created without writing; the first change creates the folder and the file.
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
  // Folder 0700 and file 0600, and only defaults.json remains, so no temporary file was left.
  EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"defaults.json"});

  // The value is the JSON object itself, not an opaque blob.
  const auto file = nlohmann::json::parse(readFile(path));
  // The preferences are stored as a nested JSON object, with the quote and space in the address
  // kept as written.
  ASSERT_TRUE(file.at(key).is_object());
  EXPECT_EQ(file.at(key).at("userPaused"), true);
  EXPECT_EQ(file.at(key).at("wallpaperAddress"), "https://example.org/a b/\"q\"");

  JsonFileUserDefaults again;
  PreferencesStore second(again);
  // A second instance reads back the same value.
  EXPECT_EQ(second.preferences(), changed);
}

TEST_F(JsonFileUserDefaultsTests, DataRoundTripsWhateverItHolds) {
  struct Case {
    const char* name;
    std::string data;
    std::string readBack;  // compact JSON for JSON text; the same bytes otherwise
  };
  // JSON text is parsed and written compact, so spacing and the escaped slash disappear.
  // Everything else, including a wrapper look-alike, an out-of-range number and empty data, comes
  // back byte for byte in memory and after reopening.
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
  // A file written by hand: a wrapped value and a plain JSON number beside the key to be written.
  writeFile(path, R"({"other.key": {"$base64": "aGk="}, "number": 7})");
  JsonFileUserDefaults defaults;
  defaults.setData(key, bytesOf("{}"));
  JsonFileUserDefaults reopened;
  // The write kept both other keys. A plain number reads back as its JSON text, and an absent key
  // gives no value.
  EXPECT_EQ(reopened.dataForKey("other.key"), bytesOf("hi"));
  EXPECT_EQ(reopened.dataForKey("number"), bytesOf("7"));
  EXPECT_EQ(reopened.dataForKey(key), bytesOf("{}"));
  EXPECT_FALSE(reopened.dataForKey("missing").has_value());
}

TEST_F(JsonFileUserDefaultsTests, MalformedBase64IsNotData) {
  makeFolder();
  // Neither invalid text nor a non-string inside the wrapper counts as data.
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
    // Any unusable file yields default preferences and one error log in the preferences category.
    EXPECT_EQ(store.preferences(), WallpaperPreferences{});
    ASSERT_EQ(logs.records.size(), 1u);
    EXPECT_EQ(logs.records[0].level, LogLevel::error);
    EXPECT_EQ(logs.records[0].category, LogCategory::preferences);

    // An equal assignment and a modification to the default value change nothing, so the unusable
    // file is not yet overwritten.
    store.setPreferences(WallpaperPreferences{});
    store.modifyPreferences([](WallpaperPreferences& p) { p.menuBarIconVisible = true; });
    EXPECT_EQ(readFile(path), c.bytes);

    // The first real change writes a new file. The old bytes are first kept beside it under the
    // .unreadable name and a second message is logged.
    store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = true; });
    JsonFileUserDefaults reopened;
    EXPECT_EQ(PreferencesStore(reopened).preferences().userPaused, true);
    // The unusable bytes are kept beside the new file, once.
    EXPECT_EQ(readFile(path + ".unreadable"), c.bytes);
    ASSERT_EQ(logs.records.size(), 2u);
    EXPECT_EQ(logs.records[1].message, "kept the unreadable user defaults as " + path + ".unreadable");
    store.modifyPreferences([](WallpaperPreferences& p) { p.userPaused = false; });
    // Later writes neither rewrite the kept copy nor log again.
    EXPECT_EQ(readFile(path + ".unreadable"), c.bytes);
    EXPECT_EQ(logs.records.size(), 2u);
  }
}

TEST_F(JsonFileUserDefaultsTests, UnreadableFileIsLoggedAndLeftAlone) {
  makeFolder();
  // A folder at the file's name cannot be read: one log entry and no value. It is removed
  // afterwards so later tests start clean.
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
  // The first instance's write supplies the bytes, inode and modification time to compare.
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
  // Equal values skip the write entirely: same bytes, same inode (no replacement) and same
  // modification time.
  EXPECT_EQ(infoAfter.st_ino, infoBefore.st_ino) << "the file was replaced";
  EXPECT_EQ(infoAfter.st_mtim.tv_sec, infoBefore.st_mtim.tv_sec);
  EXPECT_EQ(infoAfter.st_mtim.tv_nsec, infoBefore.st_mtim.tv_nsec);
}

TEST_F(JsonFileUserDefaultsTests, EveryWriteReplacesTheFileAndLeavesNoTemporaryBehind) {
  JsonFileUserDefaults defaults;
  PreferencesStore store(defaults);
  // Three toggles leave userPaused on. Each write replaces the file, keeps mode 0600 and leaves no
  // temporary.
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
  // A wider mode set by hand is narrowed to 0600 by the next write.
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
  // The failed write logs once, leaves the folder untouched and removes its temporary. The
  // in-memory value is already 2.
  EXPECT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(readFile(path + "/keep"), "x");
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"defaults.json"});
  EXPECT_EQ(defaults.dataForKey("k"), bytesOf("2"));

  unlink((path + "/keep").c_str());
  rmdir(path.c_str());
  // Once the obstacle is gone, writing another key also writes the kept value 2 for k.
  defaults.setData("other", bytesOf("3"));
  JsonFileUserDefaults reopened;
  EXPECT_EQ(reopened.dataForKey("k"), bytesOf("2"));
}

// What may stand beside the defaults at start, and whether the start-up
// clean-up removes it: only the exact temporary files of an interrupted write.
struct BesideTheFile {
  const char* name;
  uid_t owner;
  mode_t mode;
  bool removed;
};

TEST_F(JsonFileUserDefaultsTests, OnlyTemporaryFilesOfInterruptedWritesAreRemovedAtStart) {
  // Only the exact write-temporary form with six letters or digits is removed, and only as a
  // regular file owned by the user (uid 0 here) and not readable by others; 0400 qualifies.
  const BesideTheFile files[] = {
      {"defaults.json.orvelle-write-AbC123", 0, 0600, true},
      {"defaults.json.orvelle-write-zz9yy8", 0, 0400, true},
      // Six letters or digits after the file's name are a person's naming as often as ours.
      {"defaults.json.backup", 0, 0600, false},
      {"defaults.json.bak001", 0, 0600, false},
      {"defaults.json.before", 0, 0600, false},
      {"defaults.json.2024q1", 0, 0600, false},
      {"defaults.json.AbC123", 0, 0600, false},
      {"defaults.json.unreadable", 0, 0600, false},
      // Near misses of our own form.
      {"defaults.json.orvelle-write-AbC12", 0, 0600, false},
      {"defaults.json.orvelle-write-AbC1234", 0, 0600, false},
      {"defaults.json.orvelle-write-AbC-23", 0, 0600, false},
      {"other.json.orvelle-write-AbC123", 0, 0600, false},
      // Our form, but not as a write makes it: readable by others, or another user's.
      {"defaults.json.orvelle-write-Wide01", 0, 0644, false},
      {"defaults.json.orvelle-write-Nobody", 65534, 0600, false},
  };
  makeFolder();
  writeFile(path, R"({"k": 1})");
  for (const auto& file : files) {
    writeFile(folder + "/" + file.name, std::string("kept: ") + file.name);
    ASSERT_EQ(chown((folder + "/" + file.name).c_str(), file.owner, file.owner), 0);
    ASSERT_EQ(chmod((folder + "/" + file.name).c_str(), file.mode), 0);
  }
  // Another instance's write in progress holds its temporary file locked.
  const std::string inProgress = folder + "/defaults.json.orvelle-write-Q1w2E3";
  writeFile(inProgress, "{\"in progress");
  ASSERT_EQ(chmod(inProgress.c_str(), 0600), 0);
  // The open descriptor holds an exclusive flock on the temporary through construction and is
  // closed only after it.
  const int writer = open(inProgress.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  // A link of our form to a file of the person's.
  writeFile(folder + "/mine.json", "mine");
  ASSERT_EQ(symlink("mine.json", (folder + "/defaults.json.orvelle-write-Link01").c_str()), 0);

  CapturingLogSink logs;
  JsonFileUserDefaults defaults;
  close(writer);
  EXPECT_EQ(defaults.dataForKey("k"), bytesOf("1"));
  for (const auto& file : files) {
    EXPECT_EQ(!g_file_test((folder + "/" + file.name).c_str(), G_FILE_TEST_EXISTS), file.removed) << file.name;
    if (!file.removed) {
      EXPECT_EQ(readFile(folder + "/" + file.name), std::string("kept: ") + file.name);
    }
  }
  EXPECT_EQ(readFile(inProgress), "{\"in progress");
  EXPECT_TRUE(g_file_test((folder + "/defaults.json.orvelle-write-Link01").c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ(readFile(folder + "/mine.json"), "mine");
  // Exactly the two qualifying files are removed; the locked one, the link and its target stay.
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"removed 2 temporary files left by interrupted writes of the user defaults"});

  // The program's own write leaves nothing behind; the write that was in
  // progress has let go of its file without finishing, so the next start
  // removes that one, and still none of the person's.
  defaults.setData("k", bytesOf("2"));
  CapturingLogSink reopenLogs;
  JsonFileUserDefaults reopened;
  EXPECT_EQ(reopened.dataForKey("k"), bytesOf("2"));
  EXPECT_EQ(reopenLogs.messages(), std::vector<std::string>{"removed 1 temporary files left by interrupted writes of the user defaults"});
  EXPECT_FALSE(g_file_test(inProgress.c_str(), G_FILE_TEST_EXISTS));
  for (const auto& file : files) {
    EXPECT_EQ(!g_file_test((folder + "/" + file.name).c_str(), G_FILE_TEST_EXISTS), file.removed) << file.name;
  }
}

// Damaged or hostile files where the defaults live. Each case is opened by
// the probe in a process of its own (a crash or a hang fails the case, not
// the run), as root or, where permissions matter, as an ordinary user.
constexpr uid_t ordinaryUser = 65534;  // nobody
// A file holding preferences with userPaused on.
const std::string storedPaused = R"({"tech.brackwell.orvelle.preferences": {"userPaused": true}})";

// levels empty arrays nested inside one another, which is valid JSON of any depth.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

enum class Afterwards {
  replaced,          // the change is written over the file
  keptThenReplaced,  // the old bytes are kept as defaults.json.unreadable first
  leftAlone,         // the file is never replaced in this run
};

struct DamagedFile {
  const char* name;
  // Runs the probe as uid 65534 instead of root.
  bool asOrdinaryUser;
  // Makes what is found at `path` and returns the bytes there, if any.
  std::function<std::string(const std::string& folder, const std::string& path)> prepare;
  // Whether the probe starts from userPaused on, read from the file.
  bool startsWithStoredValue;
  Afterwards afterwards;
  // Text expected in the probe's standard error; empty means no check.
  const char* logPart;
};

// Writes, then sets the owner and mode, and returns the bytes so a case can record what was there.
std::string storeAs(const std::string& path, const std::string& bytes, uid_t owner, mode_t mode) {
  writeFile(path, bytes);
  EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return bytes;
}

TEST_F(JsonFileUserDefaultsTests, DamagedFilesNeverCrashOrHangAndTheirBytesAreNeverLost) {
  // Shadows the file-level key with a quoted form for splicing into JSON text.
  const std::string key = R"("tech.brackwell.orvelle.preferences")";
  const DamagedFile cases[] = {
      {"200 000 levels inside the preferences", false,
       [&](const std::string&, const std::string& p) { return storeAs(p, "{" + key + ": " + nested(200000) + "}", 0, 0600); }, false,
       Afterwards::keptThenReplaced, "nest deeper than 512 levels"},
      {"200 000 levels under another key", false,
       [&](const std::string&, const std::string& p) {
         return storeAs(p, "{" + key + R"(: {"userPaused": true}, "other": )" + nested(200000) + "}", 0, 0600);
       },
       false, Afterwards::keptThenReplaced, "nest deeper than 512 levels"},
      {"a FIFO", false,
       [](const std::string&, const std::string& p) {
         EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
         return std::string();
       },
       false, Afterwards::leftAlone, "not a regular file"},
      {"a symbolic link to a FIFO", false,
       [](const std::string& f, const std::string& p) {
         EXPECT_EQ(mkfifo((f + "/pipe").c_str(), 0600), 0);
         EXPECT_EQ(symlink((f + "/pipe").c_str(), p.c_str()), 0);
         return std::string();
       },
       false, Afterwards::leftAlone, "not a regular file"},
      {"a symbolic link to a regular file", false,
       [](const std::string& f, const std::string& p) {
         storeAs(f + "/dotfiles.json", storedPaused, 0, 0600);
         EXPECT_EQ(symlink("dotfiles.json", p.c_str()), 0);
         return storedPaused;
       },
       true, Afterwards::replaced, ""},
      {"text where a Boolean belongs", false,
       [&](const std::string&, const std::string& p) {
         return storeAs(p, "{" + key + R"(: {"wallpaperEnabled": "yes", "wallpaperAddress": "https://example.org/mine"}})", 0, 0600);
       },
       false, Afterwards::keptThenReplaced, "\"wallpaperEnabled\" is not a Boolean"},
      {"a string record", false, [&](const std::string&, const std::string& p) { return storeAs(p, "{" + key + R"(: "https://example.org/"})", 0, 0600); },
       false, Afterwards::keptThenReplaced, "the top level is not an object"},
      {"a null record", false, [&](const std::string&, const std::string& p) { return storeAs(p, "{" + key + ": null}", 0, 0600); }, false,
       Afterwards::keptThenReplaced, "the top level is not an object"},
      {"damaged base64", false,
       [&](const std::string&, const std::string& p) { return storeAs(p, "{" + key + R"(: {"$base64": "not base64!"}})", 0, 0600); }, false,
       Afterwards::keptThenReplaced, "damaged data"},
      {"mode 000, as its owner", true, [](const std::string&, const std::string& p) { return storeAs(p, storedPaused, ordinaryUser, 0); },
       false, Afterwards::leftAlone, "Permission denied"},
      {"another user's file the user cannot read", true,
       [](const std::string&, const std::string& p) { return storeAs(p, storedPaused, 0, 0600); }, false, Afterwards::leftAlone,
       "Permission denied"},
      {"another user's unusable file, whose hard link the kernel refuses", true,
       [](const std::string&, const std::string& p) { return storeAs(p, "garbage", 0, 0644); }, false, Afterwards::keptThenReplaced,
       "not a JSON object"},
      {"another user's file with a wrongly typed record", true,
       [&](const std::string&, const std::string& p) { return storeAs(p, "{" + key + R"(: {"userPaused": 1}})", 0, 0644); }, false,
       Afterwards::keptThenReplaced, "\"userPaused\" is not a Boolean"},
  };
  testing::TemporaryFolder root;
  // Ordinary users may pass through to their own case folders.
  ASSERT_EQ(chmod(root.path().c_str(), 0711), 0);
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caseFolder = root.file("case" + std::to_string(index++));
    ASSERT_EQ(mkdir(caseFolder.c_str(), 0700), 0);
    const uid_t user = c.asOrdinaryUser ? ordinaryUser : 0;
    // Each case folder belongs to whoever runs the probe, so the folder itself is the user's.
    ASSERT_EQ(chown(caseFolder.c_str(), user, user), 0);
    const std::string file = caseFolder + "/defaults.json";
    const std::string before = c.prepare(caseFolder, file);
    struct stat infoBefore {};
    // lstat records the entry at the name itself, so a link is seen as a link.
    ASSERT_EQ(lstat(file.c_str(), &infoBefore), 0);

    std::vector<std::string> command;
    if (c.asOrdinaryUser) {
      // Drops to uid and gid 65534 with no supplementary groups, and kills the probe if the test
      // process dies.
      command = {"setpriv", "--reuid=" + std::to_string(ordinaryUser), "--regid=" + std::to_string(ordinaryUser), "--clear-groups",
                 "--pdeathsig", "KILL"};
    }
    command.insert(command.end(), {ORVELLE_USER_DEFAULTS_PROBE, file});
    testing::ChildProcess probe(command);
    // No status within 60 seconds counts as a hang.
    const auto status = probe.waitForExit(60);
    if (!status) {
      ADD_FAILURE() << "the program hung opening the file";
      continue;
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      ADD_FAILURE() << "the program ended with status " << *status << ": " << probe.standardError();
      continue;
    }
    const std::string output = probe.standardOutput();
    const std::string log = probe.standardError();
    // find gives npos when the text is absent, and npos is not below any position. So this holds
    // only when userPaused true appears before "changed" in the output.
    EXPECT_EQ(output.find(R"("userPaused":true)") < output.find("changed"), c.startsWithStoredValue) << output;
    if (*c.logPart) {
      EXPECT_NE(log.find(c.logPart), std::string::npos) << log;
    }

    struct stat infoAfter {};
    ASSERT_EQ(lstat(file.c_str(), &infoAfter), 0);
    // The kind of entry at the name is unchanged: a link stays a link and a FIFO stays a FIFO.
    EXPECT_EQ(infoAfter.st_mode & S_IFMT, infoBefore.st_mode & S_IFMT) << "what was at the name changed kind";
    const bool keptExists = g_file_test((file + ".unreadable").c_str(), G_FILE_TEST_EXISTS);
    switch (c.afterwards) {
      case Afterwards::replaced:
      case Afterwards::keptThenReplaced: {
        // Parsed without exceptions, so a broken file gives a non-object and fails the next check
        // instead of throwing.
        const auto written = nlohmann::json::parse(readFile(file), nullptr, false);
        ASSERT_TRUE(written.is_object()) << readFile(file);
        // The probe toggles userPaused, so the written value is the opposite of where it started.
        EXPECT_EQ(written["tech.brackwell.orvelle.preferences"]["userPaused"], !c.startsWithStoredValue);
        EXPECT_EQ(keptExists, c.afterwards == Afterwards::keptThenReplaced);
        if (keptExists) {
          EXPECT_EQ(readFile(file + ".unreadable"), before) << "the kept copy differs from the old file";
        }
        break;
      }
      case Afterwards::leftAlone:
        EXPECT_FALSE(keptExists);
        // Bytes, inode and mode are compared only for regular files; a FIFO is not read.
        if (S_ISREG(infoBefore.st_mode)) {
          EXPECT_EQ(readFile(file), before);
          EXPECT_EQ(infoAfter.st_ino, infoBefore.st_ino);
          EXPECT_EQ(infoAfter.st_mode, infoBefore.st_mode);
        }
        // The probe also logs that it will not save.
        EXPECT_NE(log.find("not saving the user defaults"), std::string::npos) << log;
        break;
    }
    // Nothing but the file, what it names and the kept copy is left behind.
    for (const auto& name : folderEntries(caseFolder)) {
      // Names made by prepare may stay; anything else, such as a temporary, fails the case.
      EXPECT_TRUE(name == "defaults.json" || name == "defaults.json.unreadable" || name == "dotfiles.json" || name == "pipe") << name;
    }
  }
}

// A settings file that is a symbolic link: a dotfile link of the user's own
// is written through and stays a link; any other is never written through.
struct LinkedFile {
  const char* name;
  // Makes the link at `path` to something in `elsewhere` (a folder of the
  // user's) and returns the name it points to.
  std::function<std::string(const std::string& elsewhere, const std::string& path)> prepare;
  // Whether the change lands in the file the link names.
  bool writtenThrough;
  const char* logPart;
};

// Stores `bytes` at `file` as storeAs does and links `path` to it.
std::string linkToStored(const std::string& path, const std::string& file, const std::string& bytes, uid_t owner, mode_t mode) {
  storeAs(file, bytes, owner, mode);
  EXPECT_EQ(symlink(file.c_str(), path.c_str()), 0);
  return file;
}

std::string linkTo(const std::string& target, const std::string& path) {
  EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
  return target;
}

// Running as root, the user's own file is one owned by uid 0. Only a link made by the user to a
// usable or empty regular file of theirs, in a folder of theirs, is written through.
TEST_F(JsonFileUserDefaultsTests, ASettingsFileThatIsALinkIsWrittenThroughOnlyToTheUsersOwnFile) {
  const std::string passwordLike = "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";
  const LinkedFile cases[] = {
      {"a dotfile link to the user's own file",
       [](const std::string& e, const std::string& p) { return linkToStored(p, e + "/orvelle.json", storedPaused, 0, 0644); }, true, ""},
      {"a dotfile link to the user's own empty file, made for it",
       [](const std::string& e, const std::string& p) { return linkToStored(p, e + "/orvelle.json", "", 0, 0644); }, true, ""},
      {"a link to another user's file",
       [](const std::string& e, const std::string& p) { return linkToStored(p, e + "/theirs.json", storedPaused, ordinaryUser, 0666); },
       false, "belongs to another user (uid 65534)"},
      {"a link to the user's file in another user's folder",
       [](const std::string& e, const std::string& p) {
         EXPECT_EQ(mkdir((e + "/theirs").c_str(), 0777), 0);
         EXPECT_EQ(chown((e + "/theirs").c_str(), ordinaryUser, ordinaryUser), 0);
         return linkToStored(p, e + "/theirs/orvelle.json", storedPaused, 0, 0600);
       },
       false, "in a folder that belongs to another user"},
      {"a link another user made",
       [](const std::string& e, const std::string& p) {
         const std::string target = linkToStored(p, e + "/orvelle.json", storedPaused, 0, 0600);
         EXPECT_EQ(lchown(p.c_str(), ordinaryUser, ordinaryUser), 0);
         return target;
       },
       false, "made by another user (uid 65534)"},
      {"a link to a system file of the user's (as root: a password file)",
       [&](const std::string& e, const std::string& p) { return linkToStored(p, e + "/passwd", passwordLike, 0, 0644); }, false,
       "does not hold usable defaults"},
      {"a link to a folder", [](const std::string& e, const std::string& p) { return linkTo(e, p); }, false, "not a regular file"},
      {"a link to a device", [](const std::string&, const std::string& p) { return linkTo("/dev/null", p); }, false, "not a regular file"},
      {"a link to nothing", [](const std::string& e, const std::string& p) { return linkTo(e + "/missing.json", p); }, false,
       "cannot be followed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    makeFolder();
    testing::TemporaryFolder elsewhere;
    const std::string target = c.prepare(elsewhere.path(), path);
    // The link's text is read now to check later that it still names the same target.
    GCharPtr linkText(g_file_read_link(path.c_str(), nullptr));
    ASSERT_TRUE(linkText);
    struct stat before {};
    const bool targetExisted = lstat(target.c_str(), &before) == 0;
    // Bytes are recorded only for a regular target; folders, devices and missing targets give
    // none.
    const std::string bytesBefore = targetExisted && S_ISREG(before.st_mode) ? readFile(target) : "";

    CapturingLogSink logs;
    bool pausedAfter = false;
    {
      JsonFileUserDefaults defaults;
      PreferencesStore store(defaults);
      store.modifyPreferences([](WallpaperPreferences& preferences) { preferences.userPaused = !preferences.userPaused; });
      pausedAfter = store.preferences().userPaused;
    }
    // Joins all messages into one text for substring checks.
    const std::string log = [&] {
      std::string all;
      for (const auto& message : logs.messages()) all += message + "\n";
      return all;
    }();
    // The link stays a link to the same name.
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK));
    GCharPtr linkAfter(g_file_read_link(path.c_str(), nullptr));
    EXPECT_STREQ(linkAfter.get(), linkText.get());
    struct stat after {};
    // A missing target stays missing, so nothing was created through the link.
    EXPECT_EQ(lstat(target.c_str(), &after) == 0, targetExisted) << "something was made where the link points";
    if (c.writtenThrough) {
      EXPECT_EQ(log.find("not saving"), std::string::npos) << log;
      const auto written = nlohmann::json::parse(readFile(target), nullptr, false);
      ASSERT_TRUE(written.is_object()) << readFile(target);
      EXPECT_EQ(written["tech.brackwell.orvelle.preferences"]["userPaused"], pausedAfter);
      // Writing through keeps the target's owner.
      EXPECT_EQ(after.st_uid, before.st_uid);
    } else {
      EXPECT_NE(log.find(c.logPart), std::string::npos) << log;
      EXPECT_NE(log.find("not saving the user defaults"), std::string::npos) << log;
      if (targetExisted) {
        // A refused target keeps its inode, mode, owner and, if regular, its bytes.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        if (S_ISREG(before.st_mode)) {
          EXPECT_EQ(readFile(target), bytesBefore);
        }
      }
      // Nothing was made beside what the link names: no temporary file, no kept copy.
      for (const auto& item : std::filesystem::recursive_directory_iterator(elsewhere.path())) {
        const std::string name = item.path().filename();
        EXPECT_TRUE(name == "orvelle.json" || name == "theirs.json" || name == "theirs" || name == "passwd") << name;
      }
    }
  }
}

TEST_F(JsonFileUserDefaultsTests, ALinkTurnedToAnotherUsersFileWhileRunningIsNotWrittenThrough) {
  makeFolder();
  const std::string mine = storeAs(folder + "/mine.json", storedPaused, 0, 0600);
  ASSERT_EQ(symlink("mine.json", path.c_str()), 0);
  const std::string theirs = storeAs(folder + "/theirs.json", "{}", ordinaryUser, 0666);
  // The link names the user's own file at first, so it is read and written through.
  JsonFileUserDefaults defaults;
  PreferencesStore store(defaults);
  EXPECT_TRUE(store.preferences().userPaused);
  store.modifyPreferences([](WallpaperPreferences& preferences) { preferences.userPaused = false; });
  EXPECT_NE(readFile(folder + "/mine.json"), mine);

  ASSERT_EQ(unlink(path.c_str()), 0);
  // Relinked while running to a world-writable file of another user.
  ASSERT_EQ(symlink("theirs.json", path.c_str()), 0);
  CapturingLogSink logs;
  store.modifyPreferences([](WallpaperPreferences& preferences) { preferences.userPaused = true; });
  EXPECT_EQ(readFile(folder + "/theirs.json"), theirs);
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK));
  // The check is repeated on each write. This write is refused and logged once, the other user's
  // bytes stay, and the name stays a link.
  ASSERT_EQ(logs.messages().size(), 1u);
  EXPECT_NE(logs.messages()[0].find("not saving the user defaults"), std::string::npos) << logs.messages()[0];
  // The refused write does not undo the change held by the store.
  EXPECT_TRUE(store.preferences().userPaused) << "the change stays in memory";
}

}  // namespace
}  // namespace orvelle
