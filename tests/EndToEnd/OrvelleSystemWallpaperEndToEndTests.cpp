// The real program on a GNOME-like desktop: its desktop picture lives in a
// real dconf database (dconf service on a private session bus, private XDG
// tree). With synchronisation on, a still frame of the page becomes the
// picture; the user's pictures come back on SIGTERM, and at the next start
// after the program was killed.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/DesktopSettingsServices.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/SharedTestBus.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

// The first still frame is taken 20 s after start, on a real timer.
constexpr double frameDeadline = 120;
constexpr double deadline = 60;
// Used for every wait except the first still frame, which has frameDeadline.
constexpr Rgb pageColour = 0x2A7FD4;
const std::string pictureKey = "/org/gnome/desktop/background/picture-uri";
const std::string darkKey = "/org/gnome/desktop/background/picture-uri-dark";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

class OrvelleSystemWallpaperEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sharedTestBus().isRunning());
    ASSERT_TRUE(display.isRunning());
    // The mocked logind holds session c1, the session ID that launch() hands to the program.
    logind = DBusMock::logindWithSession(sharedTestBus());
    ASSERT_TRUE(logind->isRunning());
    server.setPage("/wallpaper", "<!doctype html><html><body style=\"margin:0;background:#2a7fd4\"></body></html>");

    // The dconf service gets the same private HOME and XDG folders as dconfRead and dconfWrite, so
    // the program, the service and the test all share one database. It must run before the writes
    // below.
    dconf = std::make_unique<SessionService>(sharedTestBus(), std::vector<std::string>{SessionService::dconfServicePath()},
                                             "ca.desrt.dconf", dconfEnvironment());
    ASSERT_TRUE(dconf->isRunning()) << dconf->failure();
    // The user's own pictures, one for each style.
    g_mkdir_with_parents(harness.home().file("pictures").c_str(), 0700);
    writeFile(harness.home().file("pictures/light.jpg"), "light");
    writeFile(harness.home().file("pictures/dark.jpg"), "dark");
    // These two values are the user's pictures that every test later expects to get back.
    ASSERT_TRUE(dconfWrite(dconfEnvironment(), pictureKey, quoted(light)));
    ASSERT_TRUE(dconfWrite(dconfEnvironment(), darkKey, quoted(dark)));
  }

  // The map is built afresh on each call. The runtime folder is what gives dconf clients and the
  // service one place to meet.
  [[nodiscard]] std::map<std::string, std::string> dconfEnvironment() const {
    return {{"HOME", harness.home().path()},
            {"XDG_CONFIG_HOME", harness.home().file("config")},
            {"XDG_RUNTIME_DIR", harness.home().file("runtime")}};
  }
  // If the read fails, the placeholder shows up in the failure message. It never equals a quoted
  // value, so a failed read can't pass a comparison.
  [[nodiscard]] std::string read(const std::string& key) const {
    return dconfRead(dconfEnvironment(), key).value_or("<dconf read failed>");
  }
  void storePreferences(bool synchronize) const {
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"(","synchronizeSystemWallpaper":)" +
                             (synchronize ? "true" : "false") + "}");
  }
  std::unique_ptr<ChildProcess> launch() {
    // The session ID c1 matches the logind mock. The two variables below steer GSettings to the
    // dconf backend on a GNOME-like desktop.
    auto variables = harness.x11Environment(display, "c1");
    variables["XDG_CURRENT_DESKTOP"] = "GNOME";
    variables["GSETTINGS_BACKEND"] = "dconf";
    return OrvelleProcessHarness::launch(variables);
  }
  [[nodiscard]] std::string stillFramesFolder() const { return harness.home().file("data/tech.brackwell.Orvelle/StillFrames"); }

  // Waits until picture-uri names a PNG in the still-frames folder; its path.
  std::string waitForStillFramePicture(ChildProcess& orvelle) {
    const std::regex frameAddress("'file://(" + stillFramesFolder() + "/[0-9A-F-]+-[0-9]+\\.png)'");
    std::smatch match;
    std::string value;
    const bool found = spinUntil(
        [&] {
          value = read(pictureKey);
          return std::regex_match(value, match, frameAddress);
        },
        frameDeadline);
    EXPECT_TRUE(found) << "picture-uri: " << value << "\n" << orvelle.standardError();
    // On a timeout the EXPECT has already failed and the result is empty, which callers check with
    // ASSERT_FALSE.
    return found ? match[1].str() : std::string();
  }

  VirtualDisplay display;
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::unique_ptr<DBusMock> logind;
  std::unique_ptr<SessionService> dconf;
  // Members start in declaration order, so harness already exists when these paths are built from
  // its home.
  const std::string light = "file://" + harness.home().file("pictures/light.jpg");
  const std::string dark = "file://" + harness.home().file("pictures/dark.jpg");
};

TEST_F(OrvelleSystemWallpaperEndToEndTests, StillFrameBecomesThePictureAndSigtermPutsTheUsersPicturesBack) {
  storePreferences(true);
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();

  const std::string frame = waitForStillFramePicture(*orvelle);
  ASSERT_FALSE(frame.empty());
  // The dark-style key gets the same frame as picture-uri, so neither style keeps the user's
  // picture.
  EXPECT_EQ(read(darkKey), quoted("file://" + frame));
  EXPECT_EQ(read("/org/gnome/desktop/background/picture-options"), "'zoom'");
  // The page is a single colour, #2a7fd4, the same as pageColour, so a true still frame is nearly
  // all that colour.
  EXPECT_GT(shareOfColour(frame, pageColour), 0.95) << frame;
  // The originals are recorded exactly once for the display.
  EXPECT_EQ(occurrences(orvelle->standardError(), "recorded original system wallpaper for display"), 1) << orvelle->standardError();
  EXPECT_NE(orvelle->standardError().find("system wallpaper synchronized for display"), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*orvelle));
  EXPECT_EQ(read(pictureKey), quoted(light));
  EXPECT_EQ(read(darkKey), quoted(dark));
  // On SIGTERM the program deletes the still frames it made.
  EXPECT_FALSE(std::filesystem::exists(stillFramesFolder()));
  EXPECT_NE(orvelle->standardError().find("original system wallpaper restored for display"), std::string::npos)
      << orvelle->standardError();
}

TEST_F(OrvelleSystemWallpaperEndToEndTests, AfterAKillTheNextStartWithSynchronizationOffPutsTheUsersPicturesBack) {
  storePreferences(true);
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  ASSERT_FALSE(waitForStillFramePicture(*orvelle).empty());
  // SIGKILL allows no cleanup, so only what was saved earlier can restore the pictures.
  orvelle->signal(SIGKILL);
  ASSERT_TRUE(orvelle->waitForExit(deadline));

  // The record survived in the preferences; the person turns synchronisation off.
  const std::string defaultsPath = harness.home().file("config/tech.brackwell.Orvelle/defaults.json");
  const std::string defaults = readFile(defaultsPath);
  ASSERT_NE(defaults.find("light.jpg"), std::string::npos) << defaults;
  // Whitespace after the colon is tolerated. The ASSERT_NE below proves the flag was true and has
  // really been flipped.
  const std::string switchedOff =
      std::regex_replace(defaults, std::regex("\"synchronizeSystemWallpaper\":\\s*true"), "\"synchronizeSystemWallpaper\": false");
  ASSERT_NE(switchedOff, defaults);
  writeFile(defaultsPath, switchedOff);

  auto again = launch();
  // With synchronisation off, the record alone drives the restore at start.
  ASSERT_TRUE(again->waitForStandardError("original system wallpaper restored for display", deadline)) << again->standardError();
  EXPECT_EQ(read(pictureKey), quoted(light));
  EXPECT_EQ(read(darkKey), quoted(dark));
  // The folder goes just after the line is written.
  EXPECT_TRUE(spinUntil([&] { return !std::filesystem::exists(stillFramesFolder()); }, deadline));
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*again));
  // Counted after termination: the restore happened at start and was not repeated on quit.
  EXPECT_EQ(occurrences(again->standardError(), "original system wallpaper restored for display"), 1);
}

// A file made immutable (chattr +i) for as long as this lives: not even root
// can replace it, as a settings file of another user cannot be by its owner.
class ImmutableFile {
 public:
  explicit ImmutableFile(std::string path) : path_(std::move(path)) {
    // The file counts as held only when chattr ran through, which needs root and a file system
    // that supports the attribute.
    held_ = runToEnd({"chattr", "+i", path_}, {}).has_value();
  }
  ~ImmutableFile() { release(); }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  [[nodiscard]] bool held() const { return held_; }
  // Clearing held_ means a later call, or the destructor, runs chattr -i no more than once.
  void release() {
    if (held_) runToEnd({"chattr", "-i", path_}, {});
    held_ = false;
  }

 private:
  std::string path_;
  bool held_ = false;
};

TEST_F(OrvelleSystemWallpaperEndToEndTests, WithPreferencesThatCannotBeSavedAKillStillLeavesTheRecordForTheNextStart) {
  storePreferences(true);
  const std::string defaultsPath = harness.home().file("config/tech.brackwell.Orvelle/defaults.json");
  // Locked after storePreferences, so the file exists with synchronisation on and the program
  // can't rewrite it.
  ImmutableFile unwritable(defaultsPath);
  if (!unwritable.held()) return skipOrFailWithoutEnvironment("chattr +i needs root on a file system with attributes (ext4)");
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  ASSERT_FALSE(waitForStillFramePicture(*orvelle).empty());
  orvelle->signal(SIGKILL);
  ASSERT_TRUE(orvelle->waitForExit(deadline));

  // The preferences never reached the disk; the record did, before the picture changed.
  EXPECT_EQ(readFile(defaultsPath).find("light.jpg"), std::string::npos) << readFile(defaultsPath);
  const std::string recordPath = harness.home().file("data/tech.brackwell.Orvelle/OriginalDesktopPictures.json");
  EXPECT_NE(readFile(recordPath).find("light.jpg"), std::string::npos) << recordPath;

  // The person turns synchronisation off (the file is theirs to change).
  unwritable.release();
  storePreferences(false);
  auto again = launch();
  ASSERT_TRUE(again->waitForStandardError("original system wallpaper restored for display", deadline)) << again->standardError();
  EXPECT_EQ(read(pictureKey), quoted(light));
  EXPECT_EQ(read(darkKey), quoted(dark));
  EXPECT_TRUE(spinUntil([&] { return !std::filesystem::exists(stillFramesFolder()); }, deadline));
  // Once the pictures are restored, the record file is deleted, so a later start has nothing to
  // restore.
  EXPECT_FALSE(std::filesystem::exists(recordPath));
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(*again));
}

}  // namespace
}  // namespace orvelle::testing
