// KDE Plasma's pictures against a dbusmock stand-in for the Plasma shell: it
// records every script, answers the screen listing with its own screen
// order, and keeps the image each script writes so that reads give it back.

#include "SystemWallpaper/Linux/PlasmaDesktopPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/FileAddress.h"
#include "SystemWallpaper/WorkspaceSystemWallpaperSynchronizer.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeScreenProvider.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/DesktopSettingsServices.h"

namespace orvelle {
namespace {

using testing::DBusMock;
using testing::FakePreferencesProvider;
using testing::FakeScreenProvider;
using testing::PrivateDesktopSession;
using testing::writeFile;

// One private desktop session serves the whole file; each test's shell mock and picture paths come
// from its bus and its file tree.
PrivateDesktopSession& session = testing::addPrivateDesktopSession();

// The shell's behaviour. Plasma numbers the right-hand screen 0 and the left
// one 1, the other way round from the platform's order.
constexpr const char* shellCode = R"PY(import json, re
script = args[0]
if not hasattr(self, 'images'):
    self.images = json.loads(INITIAL)
if 'screenGeometry' in script:
    ret = '0 1920 0 1920 1080\n1 0 0 1920 1080\n'
else:
    screen = re.search(r'ds\[i\]\.screen != (\d+)', script).group(1)
    written = re.search(r"writeConfig\('Image', (\".*\")\);", script)
    if written:
        if screen in self.images:
            self.images[screen] = ['org.kde.image', json.loads(written.group(1))]
            ret = '1\n'
        else:
            ret = '0\n'
    elif screen in self.images:
        ret = self.images[screen][0] + '\n' + self.images[screen][1] + '\n'
    else:
        ret = ''
)PY";

// The picture classes are expected to match these identifiers to Plasma's screens by place, not by
// name: left keeps the default frame and right sits at x 1920, so right is Plasma screen 0 and
// left is screen 1 in the mock's listing.
const DisplayIdentifier left("LEFT");
const DisplayIdentifier right("RIGHT");

class PlasmaDesktopPicturesTests : public ::testing::Test {
 protected:
  void SetUp() override {
    // An assertion in SetUp ends the test before its body when the private bus did not start.
    ASSERT_TRUE(session.bus().isRunning());
    std::filesystem::create_directories(session.tree().home().file("pictures"));
    writeFile(picture("left.jpg"), "left");
    writeFile(picture("right.jpg"), "right");
    ScreenDescription leftScreen;
    leftScreen.identifier = left;
    ScreenDescription rightScreen;
    rightScreen.identifier = right;
    // The x of 1920 matches the listing line "0 1920 0 1920 1080", which ties right to Plasma
    // screen 0; a test that moves it elsewhere leaves right without a Plasma screen.
    rightScreen.frame.x = 1920;
    screens.screenList = {leftScreen, rightScreen};
  }

  // Starts the shell with the pictures of its screens: screen number to
  // [plugin, image].
  void startShell(const std::string& initialImagesJson) {
    // Each call owns the bus name org.kde.plasmashell with a fresh mock, so images written in one
    // test never leak into the next.
    shell = DBusMock::bare(session.bus(), G_BUS_TYPE_SESSION, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell");
    ASSERT_TRUE(shell->isRunning());
    std::string code = shellCode;
    // The seven-letter placeholder INITIAL, found at its first and only place, becomes a
    // single-quoted Python literal, and json.loads in the mock turns it back into the screen map.
    // The escaping keeps quotes or backslashes in the paths from ending the literal early.
    code.replace(code.find("INITIAL"), 7, "'" + escapedForPython(initialImagesJson) + "'");
    // The mock answers evaluateScript, one string in and one string out, by running the Python
    // body on each call; the images live on the mock object through self, so a write changes what
    // later reads return.
    ASSERT_TRUE(shell->addMethod("/PlasmaShell", "org.kde.PlasmaShell", "evaluateScript", "s", "s", code));
  }
  // Puts a backslash before every backslash and single quote, so it's becomes it\'s; all other
  // characters, newlines included, pass through unchanged.
  static std::string escapedForPython(const std::string& text) {
    std::string result;
    for (char c : text) {
      if (c == '\\' || c == '\'') result += '\\';
      result += c;
    }
    return result;
  }
  // Every script the shell was asked to run.
  [[nodiscard]] std::vector<std::string> scripts() const {
    std::vector<std::string> result;
    // dbusmock's GetMethodCalls returns (a(tav)): one timestamp and one argument list per recorded
    // call, oldest first. A failed call leaves the list empty.
    auto calls = shell->call("/PlasmaShell", "org.freedesktop.DBus.Mock", "GetMethodCalls", g_variant_new("(s)", "evaluateScript"));
    if (!calls) return result;
    GVariantIter* iter = nullptr;
    g_variant_get(calls.get(), "(a(tav))", &iter);
    guint64 time = 0;
    GVariantIter* arguments = nullptr;
    while (g_variant_iter_next(iter, "(tav)", &time, &arguments)) {
      GVariant* argument = nullptr;
      // evaluateScript takes a single argument, so only the first variant of each call is read,
      // and that is the script text.
      if (g_variant_iter_next(arguments, "v", &argument)) {
        result.emplace_back(g_variant_get_string(argument, nullptr));
        g_variant_unref(argument);
      }
      g_variant_iter_free(arguments);
    }
    g_variant_iter_free(iter);
    return result;
  }
  [[nodiscard]] std::string picture(const std::string& name) const { return session.tree().home().file("pictures/" + name); }
  // Plasma screen 0 (right) holds a plain path and screen 1 (left) a file address, so one read
  // covers both forms the configuration may use.
  [[nodiscard]] std::string images() const {
    return R"({"0": ["org.kde.image", ")" + picture("right.jpg") + R"("], "1": ["org.kde.image", ")" +
           fileAddressForPath(picture("left.jpg")) + R"("]})";
  }

  FakeScreenProvider screens;
  std::unique_ptr<DBusMock> shell;
};

// Both expectations compare with file addresses, so the plain path stored for screen 0 has to be
// converted on reading.
TEST_F(PlasmaDesktopPicturesTests, ReadsEachScreensImageFoundByItsPlace) {
  ASSERT_NO_FATAL_FAILURE(startShell(images()));
  auto pictures = PlasmaDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  EXPECT_TRUE(PlasmaDesktopPictures::answers());
  EXPECT_EQ(pictures->currentPicture(left), (DesktopPicture{fileAddressForPath(picture("left.jpg")), {}}));
  // A path in the configuration comes back as a file address.
  EXPECT_EQ(pictures->currentPicture(right), (DesktopPicture{fileAddressForPath(picture("right.jpg")), {}}));
}

// A screen on another plugin and an image plugin holding an empty image both read as no picture,
// not as an address.
TEST_F(PlasmaDesktopPicturesTests, OtherWallpaperPluginsCannotBeRead) {
  ASSERT_NO_FATAL_FAILURE(startShell(R"({"0": ["org.kde.slideshow", "/somewhere"], "1": ["org.kde.image", ""]})"));
  auto pictures = PlasmaDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  EXPECT_EQ(pictures->currentPicture(right), std::nullopt);
  EXPECT_EQ(pictures->currentPicture(left), std::nullopt);
}

TEST_F(PlasmaDesktopPicturesTests, SetsTheImagePluginScaledAndCroppedOnThatScreenOnly) {
  ASSERT_NO_FATAL_FAILURE(startShell(images()));
  auto pictures = PlasmaDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  // Quotes and backslashes stay inside the script's string.
  const std::string awkward = "file:///frames/it's \"RIGHT\" \\ 1.png";

  // No message means the set succeeded. The mock stores the decoded string for screen 0, so the
  // read that follows proves the address survived the script's quoting.
  EXPECT_EQ(pictures->setPicture(right, DesktopPicture{awkward, {}}), std::nullopt);

  EXPECT_EQ(pictures->currentPicture(right)->address, awkward);
  EXPECT_EQ(pictures->currentPicture(left)->address, fileAddressForPath(picture("left.jpg")));
  const auto all = scripts();
  ASSERT_FALSE(all.empty());
  std::string setting;
  // The last script that writes Image is the one checked; any listing or reading scripts before it
  // are skipped.
  for (const auto& script : all) {
    if (script.find("writeConfig('Image'") != std::string::npos) setting = script;
  }
  // Right has to be addressed as Plasma screen 0, the number the mock's listing gives to the place
  // x 1920.
  EXPECT_NE(setting.find("ds[i].screen != 0)"), std::string::npos) << setting;
  EXPECT_NE(setting.find("ds[i].wallpaperPlugin = 'org.kde.image';"), std::string::npos) << setting;
  EXPECT_NE(setting.find("writeConfig('FillMode', 2);"), std::string::npos) << setting;
}

// Moving right to x 3000 leaves it with no line in the shell's listing. Reading then gives
// nothing, and setting returns a message rather than writing to some other screen.
TEST_F(PlasmaDesktopPicturesTests, ScreenPlasmaDoesNotHaveIsAFailure) {
  ASSERT_NO_FATAL_FAILURE(startShell(images()));
  screens.screenList[1].frame.x = 3000;  // nowhere Plasma has a screen
  auto pictures = PlasmaDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  EXPECT_EQ(pictures->currentPicture(right), std::nullopt);
  const auto failure = pictures->setPicture(right, DesktopPicture{"file:///x.png", {}});
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("no screen"), std::string::npos) << *failure;
}

TEST_F(PlasmaDesktopPicturesTests, SynchronizerSetsStillFramesPerScreenAndRestoresEach) {
  ASSERT_NO_FATAL_FAILURE(startShell(images()));
  auto pictures = PlasmaDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  FakePreferencesProvider preferences;
  // The clock is fixed at 1700000000, so each frame is named identifier-1700000000.png in the
  // StillFrames folder under the data home.
  WorkspaceSystemWallpaperSynchronizer synchronizer(preferences, *pictures, session.tree().dataHome(), [] { return 1700000000; });

  synchronizer.applyStillFrames({{left, StillImage{1, 1, {1}}}, {right, StillImage{1, 1, {2}}}});
  const std::string folder = session.tree().dataHome() + "/tech.brackwell.Orvelle/StillFrames/";
  EXPECT_EQ(pictures->currentPicture(left)->address, fileAddressForPath(folder + "LEFT-1700000000.png"));
  EXPECT_EQ(pictures->currentPicture(right)->address, fileAddressForPath(folder + "RIGHT-1700000000.png"));

  // Restore writes back the pictures that images() seeded; both now read as file addresses,
  // including the one that began as a plain path.
  synchronizer.restoreOriginalWallpapers();
  EXPECT_EQ(pictures->currentPicture(left)->address, fileAddressForPath(picture("left.jpg")));
  EXPECT_EQ(pictures->currentPicture(right)->address, fileAddressForPath(picture("right.jpg")));
}

// Each listing line is name, x, y, width and height; the empty line and "noise" are dropped, and
// the negative y survives.
TEST(PlasmaScreenListing, ReadsNumbersAndGeometriesAndSkipsWhatIsNotALine) {
  const auto screens = PlasmaDesktopPictures::parseScreenListing("0 1920 0 2560 1440\n\nnoise\n1 0 -100 1920 1080\n");
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].name, "0");
  EXPECT_EQ(screens[0].frame, (ScreenFrame{1920, 0, 2560, 1440}));
  EXPECT_EQ(screens[1].name, "1");
  EXPECT_EQ(screens[1].frame, (ScreenFrame{0, -100, 1920, 1080}));
}

}  // namespace
}  // namespace orvelle
