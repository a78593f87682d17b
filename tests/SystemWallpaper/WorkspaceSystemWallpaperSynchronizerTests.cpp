/*
 * Drives WorkspaceSystemWallpaperSynchronizer against a fake desktop and fake preferences in a
 * temporary folder, with a clock the tests set. applyStillFrames is expected to record each
 * connected display's own picture and variants, first in the preferences and in a JSON file under
 * the data home, before it writes a frame named identifier-clock.png into StillFrames and sets it.
 * restoreOriginalWallpapers sets the recorded pictures back, clears the record, and removes the
 * folder only when all came back. Parameter tables cover the per-display cases, and single tests
 * cover later frames, restarts after a crash, failures and what is logged once.
 */
#include "SystemWallpaper/WorkspaceSystemWallpaperSynchronizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Foundation/FileAddress.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/FakeDesktopPictures.h"
#include "fakes/FakePreferencesProvider.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using testing::CapturingLogSink;
using testing::FakeDesktopPictures;
using testing::FakePreferencesProvider;
using Record = std::map<std::string, std::string>;
using Names = std::set<std::string>;

// The raw values become record keys and frame file-name prefixes, so names like
// <displayA>-1700000000.png come from them.
const DisplayIdentifier displayA("0F1E2D3C-0000-5000-8000-00000000000A");
const DisplayIdentifier displayB("0F1E2D3C-0000-5000-8000-00000000000B");
// The synchronizer is expected to write these bytes unchanged; the test compares the written file
// with them byte for byte.
const StillImage frameImage{4, 2, {0x89, 'P', 'N', 'G', 1, 2, 3}};

// The tables write this key as "A#dark" and map it through here, so the test does not depend on
// how variant keys are formed.
std::string darkKey(const DisplayIdentifier& display) {
  return WorkspaceSystemWallpaperSynchronizer::variantRecordKey(display, "dark");
}

// A fresh data home (the application support directory) with the user's own
// pictures in a folder beside it.
class SynchronizerTests : public ::testing::Test {
 protected:
  SynchronizerTests() {
    // mkdtemp rewrites the XXXXXX in place, hence a writable array rather than a string literal;
    // the result is a new folder unique to this fixture.
    char pattern[] = "/tmp/orvelle-sync-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "data");
    fs::create_directories(root / "pictures");
  }
  // Each fixture removes its whole tree, data home and pictures alike.
  ~SynchronizerTests() override { fs::remove_all(root); }

  WorkspaceSystemWallpaperSynchronizer& synchronizer() {
    // The synchronizer is created lazily so a test can first arrange the desktop, the record and
    // the disk it reads at construction or first use.
    if (!synchronizer_) {
      // The clock lambda reads now on each call, so `now += 600` in a test moves the next frame's
      // name from -1700000000 to -1700000600.
      synchronizer_ = std::make_unique<WorkspaceSystemWallpaperSynchronizer>(preferences, desktop, root / "data",
                                                                             [this] { return now; });
    }
    return *synchronizer_;
  }

  // A picture of the user's, on disk.
  std::string userPicture(const std::string& name) {
    // Writes a real file and returns its file address, the form the fake desktop reports pictures
    // in.
    const fs::path path = root / "pictures" / name;
    std::ofstream(path) << "picture";
    return fileAddressForPath(path.string());
  }
  [[nodiscard]] fs::path folder() const { return root / "data" / "tech.brackwell.Orvelle" / "StillFrames"; }
  [[nodiscard]] fs::path recordFile() const { return root / "data" / "tech.brackwell.Orvelle" / "OriginalDesktopPictures.json"; }
  [[nodiscard]] std::string stillFrame(const std::string& name) const { return fileAddressForPath((folder() / name).string()); }
  // Creates a frame file as an earlier run would have left it, to check whether it is replaced or
  // kept.
  void putStillFrame(const std::string& name) {
    fs::create_directories(folder());
    std::ofstream(folder() / name) << "old frame";
  }
  [[nodiscard]] Names stillFrameNames() const {
    Names names;
    // A missing folder reads as no files, so tests can expect the empty set after the folder is
    // removed.
    if (!fs::exists(folder())) return names;
    for (const auto& entry : fs::directory_iterator(folder())) names.insert(entry.path().filename().string());
    return names;
  }
  [[nodiscard]] Record record() const { return preferences.preferences().originalSystemWallpaperAddresses; }
  // Goes through change() as the synchronizer would, so the fake counts it as a modification.
  void setRecord(const Record& entries) {
    preferences.change([&](WallpaperPreferences& p) { p.originalSystemWallpaperAddresses = entries; });
  }
  [[nodiscard]] std::vector<std::string> messages() const { return logs.messages(); }

  fs::path root;
  std::int64_t now = 1700000000;
  CapturingLogSink logs;
  FakePreferencesProvider preferences;
  FakeDesktopPictures desktop;

 private:
  std::unique_ptr<WorkspaceSystemWallpaperSynchronizer> synchronizer_;
};

// What one display's picture, record and frames are before a still frame
// arrives, and what must follow.
struct ApplyCase {
  const char* name;
  // True seeds the record with the user's photo under display A's key before the frames arrive.
  bool recordedBefore;         // the user's photo is already recorded
  const char* shownBefore;     // "photo", "photo+dark", "old frame", "unreadable"
  // When false the only frame is for B, which the fake does not list as connected.
  bool frameForA;              // the frames hold an image for A (else only for B, not connected)
  // The frame is an empty StillImage instead of frameImage.
  bool emptyImage;
  // Makes the fake desktop refuse setPicture with the message "the desktop said no".
  bool setFails;
  Record expectedRecord;       // "photo"/"dark" stand for the user's addresses
  // True means exactly one set, on display A, with the new frame's address and no variants.
  bool expectSet;
  // "new" names the frame written at the clock, "old" the one left at 1699999400.
  Names expectedFiles;
  std::vector<std::string> expectedMessages;
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

const std::string idA = displayA.rawValue();
const std::string synchronizedA = "system wallpaper synchronized for display " + idA;
const std::string recordedA = "recorded original system wallpaper for display " + idA;

class ApplyStillFramesCases : public SynchronizerTests, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyStillFramesCases, RecordsWritesAndSetsAsTheCaseRequires) {
  const ApplyCase& c = GetParam();
  const std::string photo = userPicture("photo.jpg");
  const std::string dark = userPicture("photo-dark.jpg");
  desktop.connected = {displayA};
  const std::string shown = c.shownBefore;
  if (shown == "photo") desktop.pictures[displayA] = DesktopPicture{photo, {}};
  if (shown == "photo+dark") desktop.pictures[displayA] = DesktopPicture{photo, {{"dark", dark}}};
  if (shown == "old frame") {
    putStillFrame(idA + "-1699999400.png");
    // The old frame is shown as both the picture and its dark variant, so nothing shown is the
    // user's own and nothing should be recorded.
    desktop.pictures[displayA] = DesktopPicture{stillFrame(idA + "-1699999400.png"), {{"dark", stillFrame(idA + "-1699999400.png")}}};
  }
  if (c.recordedBefore) setRecord({{idA, photo}});
  if (c.setFails) desktop.setFailure = "the desktop said no";
  // Logs from arranging the case are dropped so only what applyStillFrames says is compared.
  logs.clear();

  StillFrames frames;
  // Exactly one frame per case, for A or for B, full or empty.
  frames.emplace(c.frameForA ? displayA : displayB, c.emptyImage ? StillImage{} : frameImage);
  synchronizer().applyStillFrames(frames);

  Record expected;
  // "A#dark" goes to darkKey(displayA) and any other key to A's raw value; "photo" is the photo's
  // address and anything else the dark picture's.
  for (const auto& [key, value] : c.expectedRecord) expected[key == "A#dark" ? darkKey(displayA) : idA] = value == "photo" ? photo : dark;
  EXPECT_EQ(record(), expected);
  if (c.expectSet) {
    ASSERT_EQ(desktop.setCalls.size(), 1u);
    EXPECT_EQ(desktop.setCalls[0].display, displayA);
    // The set picture carries no variants, so the frame also replaces a dark-style picture the
    // user had.
    EXPECT_EQ(desktop.setCalls[0].picture, (DesktopPicture{stillFrame(idA + "-1700000000.png"), {}}));
  } else {
    EXPECT_TRUE(desktop.setCalls.empty());
  }
  Names expectedFiles;
  for (const auto& file : c.expectedFiles) expectedFiles.insert(file == "new" ? idA + "-1700000000.png" : idA + "-1699999400.png");
  EXPECT_EQ(stillFrameNames(), expectedFiles);
  std::vector<std::string> expectedMessages;
  for (const auto& message : c.expectedMessages) {
    if (message == "recorded") expectedMessages.push_back(recordedA);
    else if (message == "synchronized") expectedMessages.push_back(synchronizedA);
    else if (message == "unreadable") expectedMessages.push_back("system wallpaper of display " + idA + " cannot be read, so it keeps its picture");
    else expectedMessages.push_back(message);
  }
  EXPECT_EQ(messages(), expectedMessages);
  // The bytes are only checked when a set was due and succeeded; a failed set may leave the new
  // file, as one case expects.
  if (c.expectSet && !c.setFails) {
    std::ifstream written(folder() / (idA + "-1700000000.png"), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, frameImage.png);
  }
}

// Among the rules: an unreadable picture is never replaced unless a record already exists, a frame
// already shown is not recorded, and a failed set keeps the record, the old frame and the new file
// for a later restore.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyStillFramesCases,
    ::testing::Values(
        ApplyCase{"FirstFrameRecordsTheUsersPhoto", false, "photo", true, false, false, {{"A", "photo"}}, true, {"new"},
                  {"recorded", "synchronized"}},
        ApplyCase{"DarkStylePictureIsRecordedToo", false, "photo+dark", true, false, false,
                  {{"A", "photo"}, {"A#dark", "dark"}}, true, {"new"}, {"recorded", "synchronized"}},
        ApplyCase{"LaterFrameReplacesTheOlderFileAndKeepsTheRecord", true, "old frame", true, false, false, {{"A", "photo"}},
                  true, {"new"}, {"synchronized"}},
        ApplyCase{"StillFrameAlreadyShownIsNotRecorded", false, "old frame", true, false, false, {}, true, {"new"},
                  {"synchronized"}},
        ApplyCase{"UnreadablePictureIsNeverReplaced", false, "unreadable", true, false, false, {}, false, {}, {"unreadable"}},
        ApplyCase{"UnreadablePictureWithARecordIsReplaced", true, "unreadable", true, false, false, {{"A", "photo"}}, true,
                  {"new"}, {"synchronized"}},
        ApplyCase{"FrameOfADisconnectedDisplayIsIgnored", false, "photo", false, false, false, {}, false, {}, {}},
        ApplyCase{"EmptyImageIsSkippedSilently", false, "photo", true, true, false, {}, false, {}, {}},
        ApplyCase{"FailedSetKeepsTheRecordAndTheOlderFrames", true, "old frame", true, false, true, {{"A", "photo"}}, true,
                  {"old", "new"}, {"could not set still-frame wallpaper: the desktop said no"}},
        ApplyCase{"FailedFirstSetLeavesTheRecordForALaterRestore", false, "photo", true, false, true, {{"A", "photo"}}, true,
                  {"new"}, {"recorded", "could not set still-frame wallpaper: the desktop said no"}}),
    [](const ::testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

TEST_F(SynchronizerTests, SecondApplicationTenMinutesLaterLeavesOneFilePerDisplay) {
  desktop.connected = {displayA, displayB};
  desktop.pictures[displayA] = DesktopPicture{userPicture("a.jpg"), {}};
  desktop.pictures[displayB] = DesktopPicture{userPicture("b.jpg"), {}};
  const StillFrames frames{{displayA, frameImage}, {displayB, frameImage}};

  synchronizer().applyStillFrames(frames);
  const Record afterFirst = record();
  // Ten minutes later, the second frames are named -1700000600.png, and the earlier ones must be
  // gone.
  now += 600;
  synchronizer().applyStillFrames(frames);

  // The record from the first run is kept, not overwritten with the first run's frames, which are
  // now what is shown.
  EXPECT_EQ(record(), afterFirst);
  EXPECT_EQ(record().size(), 2u);
  EXPECT_EQ(stillFrameNames(), (Names{idA + "-1700000600.png", displayB.rawValue() + "-1700000600.png"}));
  EXPECT_EQ(desktop.pictures[displayA].address, stillFrame(idA + "-1700000600.png"));
  // "recorded" once per display over both runs, "synchronized" at every run.
  EXPECT_EQ(logs.count(recordedA), 1);
  EXPECT_EQ(logs.count(synchronizedA), 2);
}

// One picture for all displays: it is read from the primary, B, recorded under every display's
// keys with its dark variant, and only B's frame is written and set; A's own frame image is
// ignored.
TEST_F(SynchronizerTests, OnePictureDesktopRecordsItForEveryDisplayAndSetsThePrimaryFrame) {
  desktop.onePicture = true;
  desktop.connected = {displayB, displayA};  // B is the primary
  const std::string photo = userPicture("shared.jpg");
  const std::string dark = userPicture("shared-dark.jpg");
  desktop.pictures[displayB] = DesktopPicture{photo, {{"dark", dark}}};
  const StillImage other{8, 8, {0x89, 'P', 'N', 'G', 9}};

  synchronizer().applyStillFrames({{displayA, other}, {displayB, frameImage}});

  EXPECT_EQ(record(), (Record{{idA, photo}, {darkKey(displayA), dark}, {displayB.rawValue(), photo}, {darkKey(displayB), dark}}));
  ASSERT_EQ(desktop.setCalls.size(), 1u);
  EXPECT_EQ(desktop.setCalls[0].display, displayB);
  EXPECT_EQ(stillFrameNames(), (Names{displayB.rawValue() + "-1700000000.png"}));
  EXPECT_EQ(logs.count("system wallpaper synchronized for display " + displayB.rawValue()), 1);
  EXPECT_EQ(logs.count(synchronizedA), 0);

  desktop.setCalls.clear();
  synchronizer().restoreOriginalWallpapers();
  ASSERT_FALSE(desktop.setCalls.empty());
  // Restore gives B back its picture and dark variant, and the record empties.
  EXPECT_EQ(desktop.pictures[displayB], (DesktopPicture{photo, {{"dark", dark}}}));
  EXPECT_TRUE(record().empty());
}

TEST_F(SynchronizerTests, FolderThatCannotBeCreatedStopsEverything) {
  desktop.connected = {displayA};
  desktop.pictures[displayA] = DesktopPicture{userPicture("a.jpg"), {}};
  // A file where the data folder belongs blocks the still-frames folder and the record file
  // beneath it, so nothing is recorded and the single log record is an error.
  std::ofstream(root / "data" / "tech.brackwell.Orvelle") << "a file where the folder should be";

  synchronizer().applyStillFrames({{displayA, frameImage}});

  EXPECT_TRUE(desktop.setCalls.empty());
  EXPECT_TRUE(record().empty());
  ASSERT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(logs.records[0].level, LogLevel::error);
  EXPECT_EQ(logs.records[0].message.rfind("could not create still-frames folder: ", 0), 0u) << logs.records[0].message;
}

TEST_F(SynchronizerTests, FileThatCannotBeWrittenKeepsTheCurrentPicture) {
  desktop.connected = {displayA};
  const std::string photo = userPicture("a.jpg");
  desktop.pictures[displayA] = DesktopPicture{photo, {}};
  // A folder in the new file's place makes the final rename fail.
  fs::create_directories(folder() / (idA + "-1700000000.png") / "blocker");

  // The record is saved before the frame is written, so the photo stays recorded though the rename
  // fails and nothing is set.
  synchronizer().applyStillFrames({{displayA, frameImage}});

  EXPECT_TRUE(desktop.setCalls.empty());
  EXPECT_EQ(desktop.pictures[displayA].address, photo);
  EXPECT_EQ(record(), (Record{{idA, photo}}));
  ASSERT_FALSE(logs.records.empty());
  EXPECT_EQ(logs.records.back().level, LogLevel::error);
  EXPECT_EQ(logs.records.back().message.rfind("could not set still-frame wallpaper: ", 0), 0u);
  EXPECT_EQ(stillFrameNames(), (Names{idA + "-1700000000.png"}));  // only the blocking folder, no temporary left
}

TEST_F(SynchronizerTests, WithoutAnApplicationSupportDirectoryNothingIsAppliedAndRestoreStillClearsTheRecord) {
  desktop.connected = {displayA};
  const std::string photo = userPicture("a.jpg");
  desktop.pictures[displayA] = DesktopPicture{photo, {}};
  // Without a data home nothing is applied and nothing is logged; the photo recorded later in the
  // preferences is still set back, and the record is cleared.
  WorkspaceSystemWallpaperSynchronizer homeless(preferences, desktop, std::nullopt, [] { return 1; });

  homeless.applyStillFrames({{displayA, frameImage}});
  EXPECT_TRUE(desktop.setCalls.empty());
  EXPECT_TRUE(logs.records.empty());

  setRecord({{idA, photo}});
  homeless.restoreOriginalWallpapers();
  EXPECT_EQ(desktop.setCalls.size(), 1u);
  EXPECT_TRUE(record().empty());
}

// The record and disk before a restore, and what the restore must do.
struct RestoreCase {
  const char* name;
  // The values are keys of the addresses map in the test: two real files, a path never written, a
  // string that is no address, and an http address.
  Record record;                  // values: "photo", "dark", "missing", "not a url", "http"
  std::vector<DisplayIdentifier> connected;
  bool setFails;
  // For display A: the picture and its variants, addresses named as in `record`.
  std::vector<std::pair<std::string, Record>> expectedSets;
  std::vector<std::string> expectedMessages;
  bool folderRemoved;
  // True when a failed restore must leave the record both in the preferences and on disk.
  bool recordKept = false;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RestoreCases : public SynchronizerTests, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreCases, PutsBackWhatWasRecordedExactlyAndClearsTheRecordOfWhatCameBack) {
  const RestoreCase& c = GetParam();
  // "missing" names a file that was never written; restore must give it back as it stands rather
  // than check the disk.
  const std::map<std::string, std::string> addresses{{"photo", userPicture("photo.jpg")},
                                                     {"dark", userPicture("dark.jpg")},
                                                     {"missing", fileAddressForPath((root / "pictures" / "gone.jpg").string())},
                                                     {"not a url", "not a url"},
                                                     {"http", "http://example.invalid/photo.jpg"}};
  Record entries;
  // "B" is B's raw value, "A" is A's, and "A#x" becomes A's raw value followed by "#x"; for
  // example "A#workspace1" becomes A's raw value with "#workspace1".
  for (const auto& [key, value] : c.record) entries[key == "B" ? displayB.rawValue() : key == "A" ? idA : idA + key.substr(1)] = addresses.at(value);
  setRecord(entries);
  // A display in the record but not in this list is dropped from the record without being set.
  desktop.connected = c.connected;
  // The crash left a still frame as the picture, and its file.
  putStillFrame(idA + "-1699999400.png");
  desktop.pictures[displayA] = DesktopPicture{stillFrame(idA + "-1699999400.png"), {}};
  if (c.setFails) desktop.setFailure = "the desktop said no";
  logs.clear();

  synchronizer().restoreOriginalWallpapers();

  std::vector<FakeDesktopPictures::SetCall> expectedSets;
  for (const auto& [address, variants] : c.expectedSets) {
    DesktopPicture picture{addresses.at(address), {}};
    for (const auto& [name, value] : variants) picture.variants[name] = addresses.at(value);
    expectedSets.push_back({displayA, picture});
  }
  EXPECT_EQ(desktop.setCalls, expectedSets);
  std::vector<std::string> expectedMessages;
  for (const auto& message : c.expectedMessages) {
    expectedMessages.push_back(message == "restored" ? "original system wallpaper restored for display " + idA : message);
  }
  EXPECT_EQ(messages(), expectedMessages);
  // When the record is kept, the preferences and the file both still hold it; otherwise both are
  // empty or gone.
  EXPECT_EQ(record(), c.recordKept ? entries : Record{});
  EXPECT_EQ(fs::exists(recordFile()), c.recordKept);
  EXPECT_EQ(fs::exists(folder()), !c.folderRemoved);
}

// With an empty record the leftover frame and its folder stay, since there is nothing to restore;
// a dropped record for a disconnected display still lets the folder go.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreCases,
    ::testing::Values(
        RestoreCase{"AfterACrashTheUsersPhotoComesBack", {{"A", "photo"}}, {displayA}, false, {{"photo", {}}},
                    {"restored"}, true},
        RestoreCase{"DarkStylePictureComesBackToo", {{"A", "photo"}, {"A#dark", "dark"}}, {displayA}, false,
                    {{"photo", {{"dark", "dark"}}}}, {"restored"}, true},
        RestoreCase{"MissingDarkStylePictureComesBackAsItWas", {{"A", "photo"}, {"A#dark", "missing"}}, {displayA}, false,
                    {{"photo", {{"dark", "missing"}}}}, {"restored"}, true},
        RestoreCase{"EveryWorkspaceGetsItsOwnPictureBack", {{"A", "photo"}, {"A#workspace0", "photo"}, {"A#workspace1", "dark"}},
                    {displayA}, false, {{"photo", {{"workspace0", "photo"}, {"workspace1", "dark"}}}}, {"restored"}, true},
        RestoreCase{"EmptyRecordRestoresNothingAndKeepsTheFolder", {}, {displayA}, false, {}, {}, false},
        RestoreCase{"DisconnectedDisplaysRecordIsDropped", {{"B", "photo"}}, {displayA}, false, {}, {}, true},
        // What the person had is given back as it was, even where it names nothing on disk now.
        RestoreCase{"PictureMissingOnDiskComesBackAsItWas", {{"A", "missing"}}, {displayA}, false, {{"missing", {}}},
                    {"restored"}, true},
        RestoreCase{"EntryThatIsNoUrlComesBackAsItWas", {{"A", "not a url"}}, {displayA}, false, {{"not a url", {}}},
                    {"restored"}, true},
        RestoreCase{"HttpAddressComesBackAsItWas", {{"A", "http"}}, {displayA}, false, {{"http", {}}}, {"restored"}, true},
        RestoreCase{"FailedRestoreKeepsTheRecordAndTheStillFramesAndSaysNoSuccess", {{"A", "photo"}}, {displayA}, true,
                    {{"photo", {}}},
                    {"could not restore original wallpaper: the desktop said no; the record and the still frames are kept to try "
                     "again"},
                    false, true}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

TEST_F(SynchronizerTests, RestoreTwiceRestoresOnce) {
  desktop.connected = {displayA};
  setRecord({{idA, userPicture("a.jpg")}});

  // The first restore clears the record, so the second finds nothing to set.
  synchronizer().restoreOriginalWallpapers();
  synchronizer().restoreOriginalWallpapers();

  EXPECT_EQ(desktop.setCalls.size(), 1u);
}

TEST_F(SynchronizerTests, SwitchOffAfterFramesGivesTheUsersPicturesBackAndRemovesTheFolder) {
  desktop.connected = {displayA, displayB};
  const std::string a = userPicture("a.jpg");
  const std::string b = userPicture("b.jpg");
  desktop.pictures[displayA] = DesktopPicture{a, {}};
  desktop.pictures[displayB] = DesktopPicture{b, {}};

  synchronizer().applyStillFrames({{displayA, frameImage}, {displayB, frameImage}});
  ASSERT_EQ(stillFrameNames().size(), 2u);
  // Only the restore's own change to the preferences should be counted from here.
  const int modificationsBefore = preferences.modifyCount;
  synchronizer().restoreOriginalWallpapers();

  EXPECT_EQ(desktop.pictures[displayA], (DesktopPicture{a, {}}));
  EXPECT_EQ(desktop.pictures[displayB], (DesktopPicture{b, {}}));
  EXPECT_TRUE(record().empty());
  EXPECT_EQ(preferences.modifyCount, modificationsBefore + 1);  // cleared in place, so the store persists it
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(SynchronizerTests, TheRecordIsOnDiskBeforeThePictureIsReplacedAndOutlivesPreferencesThatWereNeverSaved) {
  desktop.connected = {displayA};
  const std::string photo = userPicture("photo.jpg");
  desktop.pictures[displayA] = DesktopPicture{photo, {}};
  bool recordOnDiskAtSet = false;
  // The hook runs when the fake is asked to set, so it sees the record file as it was just before
  // the picture was replaced.
  desktop.beforeSet = [&] {
    std::ifstream file(recordFile());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    recordOnDiskAtSet = text.find(photo) != std::string::npos;
  };
  synchronizer().applyStillFrames({{displayA, frameImage}});
  ASSERT_EQ(desktop.setCalls.size(), 1u);
  EXPECT_TRUE(recordOnDiskAtSet);

  // Killed; the preferences never reached the disk, so the next start has none.
  FakePreferencesProvider unsaved;
  desktop.beforeSet = nullptr;
  desktop.setCalls.clear();
  // A fresh preferences store stands for a start after a crash; the record has to come from the
  // file alone.
  WorkspaceSystemWallpaperSynchronizer nextStart(unsaved, desktop, root / "data", [] { return 1700000600; });
  nextStart.restoreOriginalWallpapers();
  EXPECT_EQ(desktop.setCalls, (std::vector<FakeDesktopPictures::SetCall>{{displayA, DesktopPicture{photo, {}}}}));
  EXPECT_FALSE(fs::exists(recordFile()));
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(SynchronizerTests, WhereNoRecordCanBeKeptNothingIsReplacedAndThatIsSaidOnce) {
  desktop.connected = {displayA};
  desktop.pictures[displayA] = DesktopPicture{userPicture("photo.jpg"), {}};
  // A folder where the record file goes: no record can be read or written there.
  fs::create_directories(recordFile() / "blocker");

  // Two applications and a restore, and still one error: the failure to read the record is logged
  // once, and no frame is written or set.
  synchronizer().applyStillFrames({{displayA, frameImage}});
  now += 600;
  synchronizer().applyStillFrames({{displayA, frameImage}});
  synchronizer().restoreOriginalWallpapers();

  EXPECT_TRUE(desktop.setCalls.empty());
  EXPECT_TRUE(record().empty());
  EXPECT_TRUE(stillFrameNames().empty());
  EXPECT_TRUE(fs::exists(recordFile() / "blocker")) << "left as it is";
  ASSERT_EQ(logs.records.size(), 1u) << ::testing::PrintToString(messages());
  EXPECT_EQ(logs.records[0].level, LogLevel::error);
  EXPECT_EQ(logs.records[0].message, "could not read the record of the original system wallpapers, so they are left as they are: " +
                                         recordFile().string() + " is not a regular file");
}

TEST_F(SynchronizerTests, AnUnreadablePictureIsSaidOnceNotAtEveryFrame) {
  // No picture is set up for A, so the fake cannot report one: the display keeps its picture, and
  // that is logged at the first frame only.
  desktop.connected = {displayA};
  synchronizer().applyStillFrames({{displayA, frameImage}});
  now += 600;
  synchronizer().applyStillFrames({{displayA, frameImage}});
  EXPECT_EQ(logs.count("system wallpaper of display " + idA + " cannot be read, so it keeps its picture"), 1);
  EXPECT_TRUE(desktop.setCalls.empty());
}

TEST_F(SynchronizerTests, AFailedRestoreIsTriedAgainAtTheNextStart) {
  desktop.connected = {displayA};
  const std::string photo = userPicture("photo.jpg");
  desktop.pictures[displayA] = DesktopPicture{photo, {}};
  synchronizer().applyStillFrames({{displayA, frameImage}});
  // The restore fails, so the record and the frame now shown stay and no success is logged.
  desktop.setFailure = "the settings database did not keep it";
  synchronizer().restoreOriginalWallpapers();
  EXPECT_EQ(logs.count("original system wallpaper restored for display " + idA), 0);
  EXPECT_EQ(record(), (Record{{idA, photo}}));
  EXPECT_EQ(stillFrameNames(), (Names{idA + "-1700000000.png"})) << "the frame shown is not deleted";

  // The next start, with its own preferences (never saved) and the desktop writable again.
  desktop.setFailure.reset();
  FakePreferencesProvider unsaved;
  // A new start with empty preferences reads the record file, restores, then deletes the file and
  // the folder.
  WorkspaceSystemWallpaperSynchronizer nextStart(unsaved, desktop, root / "data", [] { return 1700000600; });
  nextStart.restoreOriginalWallpapers();
  EXPECT_EQ(desktop.pictures[displayA], (DesktopPicture{photo, {}}));
  EXPECT_EQ(logs.count("original system wallpaper restored for display " + idA), 1);
  EXPECT_FALSE(fs::exists(recordFile()));
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(SynchronizerTests, ADamagedRecordFileIsLeftAloneAndNothingIsReplaced) {
  desktop.connected = {displayA};
  desktop.pictures[displayA] = DesktopPicture{userPicture("photo.jpg"), {}};
  fs::create_directories(recordFile().parent_path());
  // Content that is not a JSON object makes the record unreadable; it must stay byte for byte, and
  // the old frame with it.
  std::ofstream(recordFile()) << "{ not json";
  putStillFrame(idA + "-1699999400.png");

  synchronizer().applyStillFrames({{displayA, frameImage}});
  synchronizer().restoreOriginalWallpapers();

  EXPECT_TRUE(desktop.setCalls.empty());
  std::ifstream file(recordFile());
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), "{ not json");
  EXPECT_EQ(stillFrameNames(), (Names{idA + "-1699999400.png"}));
  // The same error reached by both the apply and the restore is logged once.
  EXPECT_EQ(logs.count("could not read the record of the original system wallpapers, so they are left as they are: " +
                       recordFile().string() + " is not a JSON object"),
            1);
}

}  // namespace
}  // namespace orvelle
