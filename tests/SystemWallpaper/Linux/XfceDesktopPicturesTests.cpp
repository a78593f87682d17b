// The Xfce desktop's pictures against a real xfconfd on a private session
// bus, its channels in a private XDG tree; seeded and checked with the real
// xfconf-query.

#include "SystemWallpaper/Linux/XfceDesktopPictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/FileAddress.h"
#include "SystemWallpaper/WorkspaceSystemWallpaperSynchronizer.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeScreenProvider.h"
#include "fixtures/DesktopSettingsServices.h"

namespace orvelle {
namespace {

using testing::FakePreferencesProvider;
using testing::FakeScreenProvider;
using testing::PrivateDesktopSession;
using testing::runToEnd;
using testing::SessionService;
using testing::writeFile;

// One private desktop session for the file; SetUp gives each test a fresh xfconfd and channel on
// it.
PrivateDesktopSession& session = testing::addPrivateDesktopSession();

// The identifiers differ on purpose from the connector names DP-2 and HDMI-1, which are what the
// xfconf properties are keyed by.
const DisplayIdentifier hdmi("HDMI-DISPLAY");
const DisplayIdentifier dp("DP-DISPLAY");

class XfceDesktopPicturesTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.bus().isRunning());
    // A fresh daemon and channel for every test.
    std::filesystem::remove_all(session.tree().configHome() + "/xfce4");
    xfconfd = std::make_unique<SessionService>(session.bus(), std::vector<std::string>{SessionService::xfconfServicePath()},
                                               "org.xfce.Xfconf", session.tree().environment());
    ASSERT_TRUE(xfconfd->isRunning()) << xfconfd->failure();
    ScreenDescription left;
    left.identifier = dp;
    left.name = "DP-2";
    ScreenDescription right;
    right.identifier = hdmi;
    right.name = "HDMI-1";
    right.frame.x = 1920;
    // DP-2 comes first, so connectedDisplays is expected in that order: dp, then hdmi.
    screens.screenList = {left, right};
    std::filesystem::create_directories(session.tree().home().file("pictures"));
    // Each picture's content is its own name; only the paths matter to the desktop settings.
    for (const char* name : {"first.jpg", "second.jpg", "other monitor.jpg"}) writeFile(picture(name), name);
  }
  // The daemon is stopped before the next SetUp deletes its channel files.
  void TearDown() override { xfconfd.reset(); }

  [[nodiscard]] std::string picture(const std::string& name) const { return session.tree().home().file("pictures/" + name); }
  void seed(const std::string& property, const std::string& type, const std::string& value) const {
    // -n creates the property if missing and -t gives its type; an assertion here ends only this
    // helper, not the calling test.
    ASSERT_TRUE(runToEnd({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-n", "-t", type, "-s", value}, {}))
        << property;
  }
  [[nodiscard]] std::string query(const std::string& property) const {
    auto value = runToEnd({"xfconf-query", "-c", "xfce4-desktop", "-p", property}, {});
    // A failed query reads as "<unset>", which no real value here equals. Trailing newlines from
    // the tool's output are stripped so the value compares as written.
    if (!value) return "<unset>";
    while (!value->empty() && value->back() == '\n') value->pop_back();
    return *value;
  }
  // HDMI-1 gets pictures on workspaces 0 and 1 and only an image-style on workspace 2, so
  // workspace2 exists without a picture; DP-2 gets one picture on workspace 0.
  void seedThreeWorkspacesOnHdmi() const {
    seed("/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "string", picture("first.jpg"));
    seed("/backdrop/screen0/monitorHDMI-1/workspace1/last-image", "string", picture("second.jpg"));
    seed("/backdrop/screen0/monitorHDMI-1/workspace2/image-style", "int", "1");
    seed("/backdrop/screen0/monitorDP-2/workspace0/last-image", "string", picture("other monitor.jpg"));
  }

  FakeScreenProvider screens;
  std::unique_ptr<SessionService> xfconfd;
};

TEST_F(XfceDesktopPicturesTests, ReadsTheFirstWorkspacesPictureOfTheMonitorNamedByItsConnector) {
  seedThreeWorkspacesOnHdmi();
  auto pictures = XfceDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  EXPECT_FALSE(pictures->sharesOnePictureAcrossDisplays());
  EXPECT_EQ(pictures->connectedDisplays(), (std::vector<DisplayIdentifier>{dp, hdmi}));
  // The address is workspace0's picture, and the variants list each workspace that has one;
  // workspace2 has none, so it is missing.
  EXPECT_EQ(pictures->currentPicture(hdmi), (DesktopPicture{fileAddressForPath(picture("first.jpg")),
                                                             {{"workspace0", fileAddressForPath(picture("first.jpg"))},
                                                              {"workspace1", fileAddressForPath(picture("second.jpg"))}}}));
  EXPECT_EQ(pictures->currentPicture(dp)->address, fileAddressForPath(picture("other monitor.jpg")));
  // An identifier that no screen carries gives no picture.
  EXPECT_EQ(pictures->currentPicture(DisplayIdentifier("UNPLUGGED")), std::nullopt);
}

TEST_F(XfceDesktopPicturesTests, InSingleWorkspaceModeReadsTheWorkspaceShownEverywhere) {
  seedThreeWorkspacesOnHdmi();
  seed("/backdrop/single-workspace-mode", "bool", "true");
  // With single-workspace mode on, the workspace numbered here, workspace1, is the one read on
  // every monitor.
  seed("/backdrop/single-workspace-number", "int", "1");
  auto pictures = XfceDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  EXPECT_EQ(pictures->currentPicture(hdmi)->address, fileAddressForPath(picture("second.jpg")));
}

TEST_F(XfceDesktopPicturesTests, SetsEveryWorkspaceOfThatMonitorZoomedAndNoOther) {
  seedThreeWorkspacesOnHdmi();
  auto pictures = XfceDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  // This file is never written: the setting stores the path as given, and the test only compares
  // strings.
  const std::string frame = session.tree().home().file("frames/HDMI-DISPLAY-1.png");

  EXPECT_EQ(pictures->setPicture(hdmi, DesktopPicture{fileAddressForPath(frame), {}}), std::nullopt);

  // Every workspace of the monitor changes, workspace2 included, so switching workspaces still
  // shows the frame; the address is stored back as a plain path.
  for (const char* workspace : {"workspace0", "workspace1", "workspace2"}) {
    EXPECT_EQ(query(std::string("/backdrop/screen0/monitorHDMI-1/") + workspace + "/last-image"), frame) << workspace;
    EXPECT_EQ(query(std::string("/backdrop/screen0/monitorHDMI-1/") + workspace + "/image-style"), "5") << workspace;
  }
  EXPECT_EQ(query("/backdrop/screen0/monitorDP-2/workspace0/last-image"), picture("other monitor.jpg"));
}

TEST_F(XfceDesktopPicturesTests, MonitorXfdesktopHasNotSeenHasNoPictureAndGetsItsFirstWorkspaceSet) {
  // Nothing is seeded, so no monitor property exists yet; setting creates workspace0's property
  // itself.
  auto pictures = XfceDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  EXPECT_EQ(pictures->currentPicture(hdmi), std::nullopt);
  EXPECT_EQ(pictures->setPicture(hdmi, DesktopPicture{fileAddressForPath(picture("first.jpg")), {}}), std::nullopt);
  EXPECT_EQ(query("/backdrop/screen0/monitorHDMI-1/workspace0/last-image"), picture("first.jpg"));
}

TEST_F(XfceDesktopPicturesTests, SynchronizerSetsStillFramesPerMonitorAndRestoresEach) {
  seedThreeWorkspacesOnHdmi();
  auto pictures = XfceDesktopPictures::create(screens);
  ASSERT_TRUE(pictures);
  FakePreferencesProvider preferences;
  WorkspaceSystemWallpaperSynchronizer synchronizer(preferences, *pictures, session.tree().dataHome(), [] { return 1700000000; });

  synchronizer.applyStillFrames({{hdmi, StillImage{1, 1, {1}}}, {dp, StillImage{1, 1, {2}}}});

  const std::string folder = session.tree().dataHome() + "/tech.brackwell.Orvelle/StillFrames/";
  // Checking workspace1 rather than workspace0 shows the frame reached every workspace, not just
  // the one read.
  EXPECT_EQ(query("/backdrop/screen0/monitorHDMI-1/workspace1/last-image"), folder + "HDMI-DISPLAY-1700000000.png");
  EXPECT_EQ(query("/backdrop/screen0/monitorDP-2/workspace0/last-image"), folder + "DP-DISPLAY-1700000000.png");

  synchronizer.restoreOriginalWallpapers();

  // Each workspace gets its own picture back; one that had none gets the first's.
  EXPECT_EQ(query("/backdrop/screen0/monitorHDMI-1/workspace0/last-image"), picture("first.jpg"));
  EXPECT_EQ(query("/backdrop/screen0/monitorHDMI-1/workspace1/last-image"), picture("second.jpg"));
  EXPECT_EQ(query("/backdrop/screen0/monitorHDMI-1/workspace2/last-image"), picture("first.jpg"));
  EXPECT_EQ(query("/backdrop/screen0/monitorDP-2/workspace0/last-image"), picture("other monitor.jpg"));
  // The still-frames folder is gone once every display has its pictures back.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace orvelle
