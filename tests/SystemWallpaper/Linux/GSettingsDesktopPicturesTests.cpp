// The GSettings desktops' picture against the real dconf service on a private
// session bus, with its database in a private XDG tree.

#include "SystemWallpaper/Linux/GSettingsDesktopPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "Foundation/FileAddress.h"
#include "SystemWallpaper/WorkspaceSystemWallpaperSynchronizer.h"
#include "fakes/CapturingLogSink.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeScreenProvider.h"
#include "fixtures/DesktopSettingsServices.h"
#include "fixtures/MainLoop.h"

namespace orvelle {
namespace {

using testing::dconfRead;
using testing::dconfWrite;
using testing::FakePreferencesProvider;
using testing::FakeScreenProvider;
using testing::PrivateDesktopSession;
using testing::PrivateXdgTree;
using testing::SessionService;
using testing::spinUntil;
using testing::writeFile;

// The limit passed to every spinUntil wait; writes made through dconf reach this process's
// GSettings asynchronously, so checks poll rather than read once.
constexpr double deadline = 30;

// The session is set up when the test binary loads. Its callback sets GSETTINGS_BACKEND to dconf,
// so GSettings in this process stores through the dconf service on the private bus.
PrivateDesktopSession& session = testing::addPrivateDesktopSession([](const PrivateXdgTree&) { setenv("GSETTINGS_BACKEND", "dconf", 1); });
// Owned by DconfEnvironment. It is null before its SetUp, after its TearDown, and while one test
// stops the service on purpose, which is why every test checks it before using it.
SessionService* dconf = nullptr;

// One dconf service for the whole executable too, started once the session is
// (environments set up in the order they are added).
class DconfEnvironment : public ::testing::Environment {
 public:
  // Starts the dconf service on the private bus with the tree's environment, so its database lives
  // in the private XDG tree and not in the real user's.
  void SetUp() override {
    dconf = new SessionService(session.bus(), {SessionService::dconfServicePath()}, "ca.desrt.dconf", session.tree().environment());
  }
  // Deleting the service stops it; the pointer is reset so later checks see that it is gone.
  void TearDown() override {
    delete dconf;
    dconf = nullptr;
  }
};
// gtest runs this environment only because it is registered during static initialisation; the
// pointer is kept just to force that call, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const dconfEnvironment = ::testing::AddGlobalTestEnvironment(new DconfEnvironment);

// Wraps text in single quotes, the GVariant text form of a string that dconf write takes and dconf
// read prints, e.g. abc becomes 'abc'. It adds no escaping, so it is used only for values without
// quotes.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// One schema under test: its key names, plus the dconf folder its keys are stored under. The
// folder ends in a slash so a key name can be appended directly.
struct SchemaCase {
  const char* name;
  GSettingsPictureKeys keys;
  std::string folder;  // the schema's dconf path
};

void PrintTo(const SchemaCase& c, std::ostream* os) { *os << c.name; }

class GSettingsDesktopPicturesTests : public ::testing::TestWithParam<SchemaCase> {
 protected:
  // Every test needs a running dconf. The single fake screen SCREEN-0 is the display that all
  // calls use, and the two picture files are written so the picture paths name real files.
  void SetUp() override {
    ASSERT_TRUE(dconf && dconf->isRunning()) << (dconf ? dconf->failure() : "no dconf");
    ScreenDescription screen;
    screen.identifier = DisplayIdentifier("SCREEN-0");
    screen.name = "screen";
    screens.screenList = {screen};
    std::filesystem::create_directories(session.tree().home().file("pictures"));
    writeFile(photoPath, "photo");
    writeFile(darkPath, "dark photo");
  }

  // The keys as dconf itself has them.
  [[nodiscard]] std::string stored(const std::string& key) const {
    // Reads through the dconf command rather than this process's GSettings, so the test sees what
    // the database really stores; a failed read yields a marker that never equals an expected
    // value.
    return dconfRead(session.tree().environment(), GetParam().folder + key).value_or("<dconf read failed>");
  }
  // Waits until this process's GSettings sees what another process wrote.
  bool seesPicture(GSettingsDesktopPictures& pictures, const std::string& address) {
    // The first currentPicture call only checks that a picture exists before the second is
    // dereferenced; the wait ends as soon as the address matches or the deadline passes.
    return spinUntil([&] { return pictures.currentPicture(display) && pictures.currentPicture(display)->address == address; },
                     deadline);
  }

  FakeScreenProvider screens;
  const DisplayIdentifier display{"SCREEN-0"};
  // The space in the photo's name makes its path and its file address differ, so mixing up a
  // schema's path form and address form makes the comparisons fail.
  const std::string photoPath = session.tree().home().file("pictures/My Photo.jpg");
  const std::string darkPath = session.tree().home().file("pictures/dark.jpg");
  const std::string photo = fileAddressForPath(photoPath);
  const std::string dark = fileAddressForPath(darkPath);
};

TEST_P(GSettingsDesktopPicturesTests, ReadsTheUsersPictureAndSetsAndRestoresThroughDconf) {
  const SchemaCase& c = GetParam();
  // The user's own settings, written by another dconf client.
  ASSERT_TRUE(dconfWrite(session.tree().environment(), c.folder + c.keys.pictureKey, quoted(c.keys.pictureIsPath ? photoPath : photo)));
  if (c.keys.darkStyleKey) {
    ASSERT_TRUE(dconfWrite(session.tree().environment(), c.folder + *c.keys.darkStyleKey, quoted(dark)));
  }
  ASSERT_TRUE(dconfWrite(session.tree().environment(), c.folder + c.keys.optionsKey, "'centered'"));

  // Built after the writes, yet the values still arrive asynchronously, which is why the picture
  // is awaited through seesPicture rather than read at once.
  auto pictures = GSettingsDesktopPictures::create(c.keys, screens);
  ASSERT_TRUE(pictures);
  // Each schema has one picture key, so every display shares it and the single fake screen is the
  // only connected display.
  EXPECT_TRUE(pictures->sharesOnePictureAcrossDisplays());
  EXPECT_EQ(pictures->connectedDisplays(), std::vector<DisplayIdentifier>{display});
  ASSERT_TRUE(seesPicture(*pictures, photo));
  using Variants = std::map<std::string, std::string>;
  // The dark key's value shows up as a "dark" variant only where the schema has that key;
  // elsewhere the variant map must be empty.
  const Variants expectedVariants = c.keys.darkStyleKey ? Variants{{"dark", dark}} : Variants{};
  EXPECT_EQ(pictures->currentPicture(display)->variants, expectedVariants);

  // A still frame: both styles show it, filling the screen.
  const std::string framePath = session.tree().home().file("pictures/frame 1.png");
  // A picture with no variants returns none on success. The picture key then holds the frame in
  // the schema's own form, the dark key holds the same frame as an address, and the options key
  // becomes zoom in place of centered.
  EXPECT_EQ(pictures->setPicture(display, DesktopPicture{fileAddressForPath(framePath), {}}), std::nullopt);
  EXPECT_EQ(stored(c.keys.pictureKey), quoted(c.keys.pictureIsPath ? framePath : fileAddressForPath(framePath)));
  if (c.keys.darkStyleKey) {
    EXPECT_EQ(stored(*c.keys.darkStyleKey), quoted(fileAddressForPath(framePath)));
  }
  EXPECT_EQ(stored(c.keys.optionsKey), "'zoom'");

  // The user's pictures back, each style its own.
  EXPECT_EQ(pictures->setPicture(display, DesktopPicture{photo, {{"dark", dark}}}), std::nullopt);
  // This time the dark variant is passed, so the light and dark keys get separate pictures again.
  EXPECT_EQ(stored(c.keys.pictureKey), quoted(c.keys.pictureIsPath ? photoPath : photo));
  if (c.keys.darkStyleKey) {
    EXPECT_EQ(stored(*c.keys.darkStyleKey), quoted(dark));
  }
}

TEST_P(GSettingsDesktopPicturesTests, EmptyPictureCannotBeRead) {
  const SchemaCase& c = GetParam();
  // An empty string as the picture must make currentPicture report none once GSettings has caught
  // up, not an empty address.
  ASSERT_TRUE(dconfWrite(session.tree().environment(), c.folder + c.keys.pictureKey, "''"));
  auto pictures = GSettingsDesktopPictures::create(c.keys, screens);
  ASSERT_TRUE(pictures);
  EXPECT_TRUE(spinUntil([&] { return !pictures->currentPicture(display); }, deadline));
}

INSTANTIATE_TEST_SUITE_P(Desktops, GSettingsDesktopPicturesTests,
                         ::testing::Values(SchemaCase{"Gnome", GSettingsPictureKeys::gnome(), "/org/gnome/desktop/background/"},
                                           SchemaCase{"Cinnamon", GSettingsPictureKeys::cinnamon(),
                                                      "/org/cinnamon/desktop/background/"},
                                           SchemaCase{"Mate", GSettingsPictureKeys::mate(), "/org/mate/desktop/background/"}),
                         [](const ::testing::TestParamInfo<SchemaCase>& info) { return std::string(info.param.name); });

// create refuses both a schema that is not installed and an installed schema without the named
// picture key, so callers never get an object for settings that do not exist.
TEST(GSettingsDesktopPicturesWithoutSchema, IsNotOffered) {
  FakeScreenProvider screens;
  auto keys = GSettingsPictureKeys::gnome();
  keys.schema = "tech.brackwell.Orvelle.NoSuchSchema";
  EXPECT_FALSE(GSettingsDesktopPictures::create(keys, screens));
  keys = GSettingsPictureKeys::gnome();
  keys.pictureKey = "no-such-key";
  EXPECT_FALSE(GSettingsDesktopPictures::create(keys, screens));
}

// The synchroniser on GNOME: still frames become picture-uri and
// picture-uri-dark, and the user's two pictures come back.
TEST(GnomeSynchronization, StillFrameAndBothOfTheUsersPicturesComeBack) {
  // Two screens, the second placed at x=1920, share the single pair of GNOME keys; the light and
  // dark pictures are real files written before the keys name them.
  ASSERT_TRUE(dconf && dconf->isRunning()) << (dconf ? dconf->failure() : "no dconf");
  const auto environment = session.tree().environment();
  std::filesystem::create_directories(session.tree().home().file("pictures"));
  const std::string light = fileAddressForPath(session.tree().home().file("pictures/light.jpg"));
  const std::string darkPicture = fileAddressForPath(session.tree().home().file("pictures/dark.jpg"));
  writeFile(session.tree().home().file("pictures/light.jpg"), "light");
  writeFile(session.tree().home().file("pictures/dark.jpg"), "dark");
  ASSERT_TRUE(dconfWrite(environment, "/org/gnome/desktop/background/picture-uri", quoted(light)));
  ASSERT_TRUE(dconfWrite(environment, "/org/gnome/desktop/background/picture-uri-dark", quoted(darkPicture)));

  FakeScreenProvider screens;
  ScreenDescription primary;
  primary.identifier = DisplayIdentifier("PRIMARY");
  ScreenDescription secondary;
  secondary.identifier = DisplayIdentifier("SECONDARY");
  secondary.frame.x = 1920;
  screens.screenList = {primary, secondary};
  auto pictures = GSettingsDesktopPictures::create(GSettingsPictureKeys::gnome(), screens);
  ASSERT_TRUE(pictures);
  ASSERT_TRUE(spinUntil([&] { return pictures->currentPicture(DisplayIdentifier("PRIMARY"))->address == light; }, deadline));
  FakePreferencesProvider preferences;
  // The clock returns a fixed value, and that value appears in each frame's file name, which lets
  // the test predict the path it expects dconf to hold.
  WorkspaceSystemWallpaperSynchronizer synchronizer(preferences, *pictures, session.tree().dataHome(), [] { return 1700000000; });

  // Both screens get a frame, but the shared keys can hold only one picture; the test expects
  // PRIMARY's frame in both the light and dark keys.
  synchronizer.applyStillFrames({{DisplayIdentifier("PRIMARY"), StillImage{1, 1, {1, 2, 3}}},
                                 {DisplayIdentifier("SECONDARY"), StillImage{1, 1, {4, 5, 6}}}});

  const std::string frame =
      quoted(fileAddressForPath(session.tree().dataHome() + "/tech.brackwell.Orvelle/StillFrames/PRIMARY-1700000000.png"));
  EXPECT_EQ(dconfRead(environment, "/org/gnome/desktop/background/picture-uri"), frame);
  EXPECT_EQ(dconfRead(environment, "/org/gnome/desktop/background/picture-uri-dark"), frame);
  EXPECT_EQ(preferences.preferences().originalSystemWallpaperAddresses.size(), 4u);

  // Restoring must put both of the user's addresses back and remove the whole still-frames folder,
  // not only the frame files.
  synchronizer.restoreOriginalWallpapers();

  EXPECT_EQ(dconfRead(environment, "/org/gnome/desktop/background/picture-uri"), quoted(light));
  EXPECT_EQ(dconfRead(environment, "/org/gnome/desktop/background/picture-uri-dark"), quoted(darkPicture));
  EXPECT_FALSE(std::filesystem::exists(session.tree().dataHome() + "/tech.brackwell.Orvelle/StillFrames"));
}

// The person's GNOME picture settings, whatever they hold, are given back
// exactly after still frames replaced them, or are never replaced.
struct StoredValueCase {
  // The label that names the generated test.
  const char* name;
  // picture-uri and picture-uri-dark as the person left them; none: unset.
  std::optional<std::string> light;
  std::optional<std::string> dark;
  // Whether applying a still frame must overwrite the keys; false for the row whose light picture
  // cannot be read.
  bool replaced;
};
void PrintTo(const StoredValueCase& c, std::ostream* os) { *os << c.name; }

class GnomeStoredValueTests : public ::testing::TestWithParam<StoredValueCase> {
 protected:
  void SetUp() override {
    // Needs a running dconf and one fake screen, SCREEN-0, which is the display used throughout.
    ASSERT_TRUE(dconf && dconf->isRunning()) << (dconf ? dconf->failure() : "no dconf");
    ScreenDescription screen;
    screen.identifier = DisplayIdentifier("SCREEN-0");
    screens.screenList = {screen};
  }
  // The tree's home in a value, so the cases can name files of their own.
  static std::string inHome(const std::string& text) {
    std::string result = text;
    const std::string marker = "$HOME";
    for (auto at = result.find(marker); at != std::string::npos; at = result.find(marker)) {
      result.replace(at, marker.size(), session.tree().home().path());
    }
    return result;
  }
  // Sets `key` as the person did (none: never set), as another dconf client.
  void store(const std::string& key, const std::optional<std::string>& value) const {
    if (value) {
      // Builds the text through GVariant printing rather than quoted(), so spaces and non-ASCII
      // characters in the case values reach dconf as valid GVariant text.
      GCharPtr text(g_variant_print(GVariantPtr(g_variant_ref_sink(g_variant_new_string(inHome(*value).c_str()))).get(), FALSE));
      ASSERT_TRUE(dconfWrite(session.tree().environment(), key, text.get()));
    } else {
      // dconf reset removes the key from the user database, so the schema default applies; that is
      // what an unset value means here.
      ASSERT_TRUE(testing::runToEnd({"dconf", "reset", key}, session.tree().environment()));
    }
  }
  [[nodiscard]] std::string read(const std::string& key) const {
    return dconfRead(session.tree().environment(), key).value_or("<dconf read failed>");
  }
  [[nodiscard]] std::string frames() const { return session.tree().dataHome() + "/tech.brackwell.Orvelle/StillFrames"; }
  // The file where the synchronizer keeps its record of the originals; after a complete restore it
  // must be gone.
  [[nodiscard]] std::string recordFile() const {
    return session.tree().dataHome() + "/tech.brackwell.Orvelle/OriginalDesktopPictures.json";
  }

  FakeScreenProvider screens;
  const DisplayIdentifier display{"SCREEN-0"};
  const std::string lightKey = "/org/gnome/desktop/background/picture-uri";
  const std::string darkKey = "/org/gnome/desktop/background/picture-uri-dark";
  // Captures log messages for the whole test so they can be counted.
  testing::CapturingLogSink logs;
};

TEST_P(GnomeStoredValueTests, TheStoredValuesComeBackExactlyOrAreNeverReplaced) {
  const StoredValueCase& c = GetParam();
  store(lightKey, c.light);
  store(darkKey, c.dark);
  // The values are read back after storing, so the final comparison uses dconf's own printed text
  // rather than the row's input.
  const std::string lightBefore = read(lightKey);
  const std::string darkBefore = read(darkKey);

  auto pictures = GSettingsDesktopPictures::create(GSettingsPictureKeys::gnome(), screens);
  ASSERT_TRUE(pictures);
  // This process's GSettings sees what the other client wrote.
  ASSERT_TRUE(spinUntil(
      [&] {
        const auto shown = pictures->currentPicture(display);
        // With nothing set, the schema default shows; the test knows only that it is a file
        // address under /usr/share/.
        if (!c.light) return shown && shown->address.rfind("file:///usr/share/", 0) == 0;
        // An empty value must read as no picture at all.
        if (c.light->empty()) return !shown.has_value();
        return shown && shown->address == inHome(*c.light);
      },
      deadline));

  FakePreferencesProvider preferences;
  WorkspaceSystemWallpaperSynchronizer synchronizer(preferences, *pictures, session.tree().dataHome(), [] { return 1700000000; });
  synchronizer.applyStillFrames({{display, StillImage{1, 1, {1, 2, 3}}}});
  const std::string frame = "'" + fileAddressForPath(frames() + "/SCREEN-0-1700000000.png") + "'";
  // Any readable value is replaced by the frame, including a missing file, an http address or a
  // plain path. Only the empty value, which cannot be read, is left alone, with exactly one log
  // line saying so.
  if (c.replaced) {
    EXPECT_EQ(read(lightKey), frame);
    EXPECT_EQ(read(darkKey), frame);
  } else {
    EXPECT_EQ(read(lightKey), lightBefore);
    EXPECT_EQ(read(darkKey), darkBefore);
    EXPECT_EQ(logs.count("system wallpaper of display SCREEN-0 cannot be read, so it keeps its picture"), 1);
  }

  synchronizer.restoreOriginalWallpapers();
  // In every case both keys end exactly as they were before. The frame file and the record file
  // are removed, and the restored message appears once only when something was replaced.
  EXPECT_EQ(read(lightKey), lightBefore);
  EXPECT_EQ(read(darkKey), darkBefore);
  EXPECT_FALSE(std::filesystem::exists(frames() + "/SCREEN-0-1700000000.png"));
  EXPECT_FALSE(std::filesystem::exists(recordFile()));
  EXPECT_EQ(logs.count("original system wallpaper restored for display SCREEN-0"), c.replaced ? 1 : 0);
}

// PlainPath stores a bare path where GNOME expects an address, and Empty leaves the light key
// empty but sets the dark key; each row checks that the user's exact text survives the round trip.
INSTANTIATE_TEST_SUITE_P(
    Values, GnomeStoredValueTests,
    ::testing::Values(
        StoredValueCase{"NeverSet", std::nullopt, std::nullopt, true},
        StoredValueCase{"SpacesAsTyped", "file://$HOME/My Pictures/summer day.jpg", "file://$HOME/My Pictures/night.jpg", true},
        StoredValueCase{"NonAsciiAsTyped", "file://$HOME/Bilder/Stra\u00dfe \u0141\u00f3d\u017a.jpg", "file://$HOME/Bilder/\u591c.jpg",
                        true},
        StoredValueCase{"HttpAddress", "http://example.invalid/photo.jpg", "https://example.invalid/dark.jpg", true},
        StoredValueCase{"FileThatIsGone", "file://$HOME/pictures/gone.jpg", "file://$HOME/pictures/gone-too.jpg", true},
        StoredValueCase{"PlainPath", "$HOME/pictures/photo.jpg", "$HOME/pictures/dark.jpg", true},
        StoredValueCase{"Empty", "", "file://$HOME/pictures/dark.jpg", false}),
    [](const ::testing::TestParamInfo<StoredValueCase>& info) { return std::string(info.param.name); });

// The settings database stops taking writes while a still frame is shown:
// the restore says it failed, keeps the record and the frame, and the next
// start, with the database back, puts the person's picture back.
TEST(GnomeSynchronization, ARestoreTheDatabaseRefusesIsNotReportedAsDoneAndIsTriedAgain) {
  // The light picture's file is never written; only its address is stored, and the wait confirms
  // that GSettings sees it.
  ASSERT_TRUE(dconf && dconf->isRunning()) << (dconf ? dconf->failure() : "no dconf");
  testing::CapturingLogSink logs;
  const auto environment = session.tree().environment();
  const std::string lightKey = "/org/gnome/desktop/background/picture-uri";
  const std::string light = fileAddressForPath(session.tree().home().file("pictures/light.jpg"));
  ASSERT_TRUE(dconfWrite(environment, lightKey, quoted(light)));
  FakeScreenProvider screens;
  ScreenDescription screen;
  screen.identifier = DisplayIdentifier("SCREEN-0");
  screens.screenList = {screen};
  const DisplayIdentifier display("SCREEN-0");
  auto pictures = GSettingsDesktopPictures::create(GSettingsPictureKeys::gnome(), screens);
  ASSERT_TRUE(pictures);
  ASSERT_TRUE(spinUntil([&] { return pictures->currentPicture(display) && pictures->currentPicture(display)->address == light; },
                        deadline));
  const std::string stillFrames = session.tree().dataHome() + "/tech.brackwell.Orvelle/StillFrames";
  {
    FakePreferencesProvider preferences;
    // Scoped so this synchronizer is destroyed before the next one, built against the same data
    // home, stands for a new start.
    WorkspaceSystemWallpaperSynchronizer synchronizer(preferences, *pictures, session.tree().dataHome(), [] { return 1700000000; });
    synchronizer.applyStillFrames({{display, StillImage{1, 1, {1, 2, 3}}}});
    const std::string frame = quoted(fileAddressForPath(stillFrames + "/SCREEN-0-1700000000.png"));
    ASSERT_EQ(dconfRead(environment, lightKey), frame);

    // The dconf service goes away: nothing takes the writes any more.
    delete dconf;
    dconf = nullptr;
    // Waits until nothing owns the dconf name on the bus, so the restore really finds no service
    // to keep its writes.
    ASSERT_TRUE(spinUntil([] { return !session.bus().hasOwner(G_BUS_TYPE_SESSION, "ca.desrt.dconf"); }, deadline));
    // With no service the write is not kept, so the restore must not report success.
    synchronizer.restoreOriginalWallpapers();

    EXPECT_EQ(logs.count("original system wallpaper restored for display SCREEN-0"), 0);
    ASSERT_FALSE(logs.records.empty());
    EXPECT_EQ(logs.records.back().level, LogLevel::error);
    // The last log record must be an error whose message starts with this text; rfind at position
    // 0 is a prefix test.
    EXPECT_EQ(logs.records.back().message.rfind("could not restore original wallpaper: the settings database did not keep", 0), 0u)
        << logs.records.back().message;
    // The original stays recorded and the frame stays on disk, because the shown setting may still
    // name that file.
    EXPECT_EQ(preferences.preferences().originalSystemWallpaperAddresses.at("SCREEN-0"), light);
    EXPECT_TRUE(std::filesystem::exists(stillFrames + "/SCREEN-0-1700000000.png")) << "the picture shown still names it";
  }

  // A new service over the same private database brings writes back; the same pictures object is
  // reused.
  dconf = new SessionService(session.bus(), {SessionService::dconfServicePath()}, "ca.desrt.dconf", environment);
  ASSERT_TRUE(dconf->isRunning()) << dconf->failure();
  // A different, freshly made preferences object and a later clock value, so this synchronizer
  // starts without the first one's in-memory state.
  FakePreferencesProvider nextStart;
  WorkspaceSystemWallpaperSynchronizer synchronizer(nextStart, *pictures, session.tree().dataHome(), [] { return 1700000600; });
  synchronizer.restoreOriginalWallpapers();
  EXPECT_EQ(dconfRead(environment, lightKey), quoted(light));
  EXPECT_EQ(logs.count("original system wallpaper restored for display SCREEN-0"), 1);
  // The successful retry restores the address, logs once and removes the still-frames folder as
  // well.
  EXPECT_FALSE(std::filesystem::exists(stillFrames));
}

}  // namespace
}  // namespace orvelle
