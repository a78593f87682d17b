// The pcmanfm desktops' picture: LXDE against the real pcmanfm drawing the
// desktop of a private X server; LXQt against a stand-in pcmanfm-qt that
// records its arguments and writes its settings file as the real one does.

#include "SystemWallpaper/Linux/PcmanfmDesktopPictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/FileAddress.h"
#include "SystemWallpaper/WorkspaceSystemWallpaperSynchronizer.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeScreenProvider.h"
#include "fixtures/DesktopSettingsServices.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/MainLoop.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle {
namespace {

using testing::ChildProcess;
using testing::FakePreferencesProvider;
using testing::FakeScreenProvider;
using testing::PrivateDesktopSession;
using testing::PrivateXdgTree;
using testing::readFile;
using testing::Rgb;
using testing::shareOfColour;
using testing::spinUntil;
using testing::VirtualDisplay;
using testing::writeFile;

constexpr double deadline = 30;
// Two distinct colours, one for the user's picture and one for the frame, so a screenshot shows
// which of them the desktop draws.
constexpr Rgb userColour = 0xC04020;
constexpr Rgb frameColour = 0x2050D0;

// XDG_CONFIG_DIRS points into the private home, so system-wide configuration is read from the
// tree's system-config folder.
PrivateDesktopSession& session = testing::addPrivateDesktopSession([](const PrivateXdgTree& tree) {
  setenv("XDG_CONFIG_DIRS", tree.home().file("system-config").c_str(), 1);
});

std::vector<std::uint8_t> solidPng(Rgb colour) {
  // A 64 by 48 RGB image without alpha. gdk_pixbuf_fill takes an RGBA value, so the colour is
  // shifted up one byte and given full alpha.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  gdk_pixbuf_fill(pixbuf, (colour << 8) | 0xFF);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  // The encoded bytes are copied into the vector before the GLib buffer is freed.
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

FakeScreenProvider oneScreen(const std::string& identifier) {
  FakeScreenProvider screens;
  ScreenDescription screen;
  screen.identifier = DisplayIdentifier(identifier);
  screens.screenList = {screen};
  return screens;
}

// Builds a pcmanfm desktop key file whose [*] group holds the given picture and mode; the show_
// keys set to 0 keep items off the desktop, so a screenshot is mostly picture.
std::string lxdeConfiguration(const std::string& wallpaper, const std::string& mode) {
  return "[*]\nwallpaper_mode=" + mode + "\nwallpaper_common=1\nwallpaper=" + wallpaper +
         "\ndesktop_bg=#000000\nshow_trash=0\nshow_documents=0\nshow_mounts=0\n";
}

TEST(LxdeDesktopPictures, StillFrameIsDrawnOnTheDesktopAndTheUsersPictureComesBack) {
  ASSERT_TRUE(session.bus().isRunning());
  ASSERT_TRUE(PcmanfmDesktopPictures::answers(PcmanfmFlavour::lxde())) << "pcmanfm is missing; scripts/setup installs it";
  VirtualDisplay display(640, 480);
  ASSERT_TRUE(display.isRunning());
  const std::string userPicture = session.tree().home().file("user.png");
  const auto userBytes = solidPng(userColour);
  g_file_set_contents(userPicture.c_str(), reinterpret_cast<const gchar*>(userBytes.data()), static_cast<gssize>(userBytes.size()), nullptr);
  std::filesystem::create_directories(session.tree().configHome() + "/pcmanfm/LXDE");
  writeFile(session.tree().configHome() + "/pcmanfm/LXDE/desktop-items-0.conf", lxdeConfiguration(userPicture, "crop"));

  auto environment = session.tree().environment();
  environment["DISPLAY"] = display.name();
  // DISPLAY is set both in pcmanfm's environment and in this process, so both use the virtual
  // display; it is unset at the end of the test.
  setenv("DISPLAY", display.name().c_str(), 1);
  ChildProcess desktop({"pcmanfm", "--desktop", "--profile", "LXDE"}, environment, "orvelle-pcmanfm");
  const std::string screenshot = session.tree().home().file("desktop.png");
  // Passes once more than 90 percent of a screenshot has the colour; on timeout it reports the
  // last share seen and pcmanfm's standard error.
  auto shows = [&](Rgb colour) {
    double share = 0;
    const bool shown = spinUntil([&] { return display.screenshot(screenshot) && (share = shareOfColour(screenshot, colour)) > 0.9; },
                                 deadline);
    if (!shown) ADD_FAILURE() << "share of the colour: " << share << "\n" << desktop.standardError();
    return shown;
  };
  ASSERT_TRUE(shows(userColour));

  auto screens = oneScreen("SCREEN");
  PcmanfmDesktopPictures pictures(PcmanfmFlavour::lxde(), screens);
  EXPECT_TRUE(pictures.sharesOnePictureAcrossDisplays());
  EXPECT_EQ(pictures.currentPicture(DisplayIdentifier("SCREEN")), (DesktopPicture{fileAddressForPath(userPicture), {}}));

  FakePreferencesProvider preferences;
  WorkspaceSystemWallpaperSynchronizer synchronizer(preferences, pictures, session.tree().dataHome(), [] { return 1700000000; });
  // The frame is a solid PNG in the frame colour. pcmanfm must redraw with it, and the
  // configuration must name the frame's path while keeping the user's crop mode.
  synchronizer.applyStillFrames({{DisplayIdentifier("SCREEN"), StillImage{64, 48, solidPng(frameColour)}}});

  EXPECT_TRUE(shows(frameColour));
  const std::string configuration = readFile(session.tree().configHome() + "/pcmanfm/LXDE/desktop-items-0.conf");
  EXPECT_NE(configuration.find("wallpaper=" + session.tree().dataHome() + "/tech.brackwell.Orvelle/StillFrames/SCREEN-1700000000.png"),
            std::string::npos) << configuration;
  EXPECT_NE(configuration.find("wallpaper_mode=crop"), std::string::npos) << configuration;

  synchronizer.restoreOriginalWallpapers();
  // After restoring, pcmanfm must show the user's colour again.
  EXPECT_TRUE(shows(userColour));
  unsetenv("DISPLAY");
}

// One configuration-reading row: user and system file contents, where empty means no file, and the
// address expected, or none.
struct ReadCase {
  const char* name;
  std::string userFile;    // desktop-items-0.conf in the user's folder; empty: none
  std::string systemFile;  // the same below XDG_CONFIG_DIRS
  std::optional<std::string> expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LxdeConfigurationCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LxdeConfigurationCases, ReadsThePictureFromTheConfiguration) {
  const ReadCase& c = GetParam();
  // Both folders are cleared first because all rows share one tree and each writes only the files
  // it needs.
  const std::string user = session.tree().configHome() + "/pcmanfm/Test";
  const std::string system = session.tree().home().file("system-config") + "/pcmanfm/Test";
  std::filesystem::remove_all(user);
  std::filesystem::remove_all(system);
  for (const auto& [folder, contents] : {std::pair{user, c.userFile}, std::pair{system, c.systemFile}}) {
    if (contents.empty()) continue;
    std::filesystem::create_directories(folder);
    writeFile(folder + "/desktop-items-0.conf", contents);
  }
  auto screens = oneScreen("SCREEN");
  // The Test profile keeps these rows apart from the LXDE profile that the drawing test writes.
  PcmanfmDesktopPictures pictures(PcmanfmFlavour::lxde("Test"), screens);
  const auto picture = pictures.currentPicture(DisplayIdentifier("SCREEN"));
  EXPECT_EQ(picture ? std::optional(picture->address) : std::nullopt, c.expected);
}

// The user's file wins over the system one, which is read only when the user has none, whatever
// its mode. Colour mode, a missing wallpaper key, a relative path and a file that does not parse
// all give none. A path found is reported as a file address, with a space becoming %20.
INSTANTIATE_TEST_SUITE_P(
    Cases, LxdeConfigurationCases,
    ::testing::Values(ReadCase{"UsersOwn", lxdeConfiguration("/p/a b.jpg", "crop"), lxdeConfiguration("/p/system.jpg", "crop"),
                               "file:///p/a%20b.jpg"},
                      ReadCase{"SystemsWhenTheUserHasNone", "", lxdeConfiguration("/p/system.jpg", "stretch"), "file:///p/system.jpg"},
                      ReadCase{"ColourOnly", lxdeConfiguration("/p/a.jpg", "color"), "", std::nullopt},
                      ReadCase{"NoWallpaperKey", "[*]\nwallpaper_mode=crop\n", "", std::nullopt},
                      ReadCase{"RelativePath", lxdeConfiguration("a.jpg", "crop"), "", std::nullopt},
                      ReadCase{"NotAKeyFile", "wallpaper=/p/a.jpg\n[", "", std::nullopt},
                      ReadCase{"NoFileAtAll", "", "", std::nullopt}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A pcmanfm-qt that notes its arguments and keeps the wallpaper in its
// settings file, as the real program does.
class LxqtDesktopPictures : public ::testing::Test {
 protected:
  // The script writes its arguments one per line to a file and exits with 1 when FAIL is set.
  // Otherwise it writes a settings file naming its third argument as the wallpaper, in zoom mode.
  void SetUp() override {
    const std::string bin = session.tree().home().file("bin");
    std::filesystem::create_directories(bin);
    program = bin + "/pcmanfm-qt";
    writeFile(program,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > \"" + session.tree().home().file("arguments") + "\"\n"
              "[ -n \"$FAIL\" ] && exit 1\n"
              "mkdir -p \"$XDG_CONFIG_HOME/pcmanfm-qt/lxqt\"\n"
              "printf '[Desktop]\\nWallpaper=%s\\nWallpaperMode=zoom\\n' \"$3\" > \"$XDG_CONFIG_HOME/pcmanfm-qt/lxqt/settings.conf\"\n");
    chmod(program.c_str(), 0755);
    savedPath = g_getenv("PATH");
    // Putting the folder first in PATH makes this script the pcmanfm-qt that is found; TearDown
    // restores PATH and clears FAIL so no later test inherits them.
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("FAIL");
  }

  std::string program;
  std::string savedPath;
};

TEST_F(LxqtDesktopPictures, SetsThroughPcmanfmQtZoomedAndReadsItsSettings) {
  ASSERT_TRUE(PcmanfmDesktopPictures::answers(PcmanfmFlavour::lxqt()));
  auto screens = oneScreen("SCREEN");
  PcmanfmDesktopPictures pictures(PcmanfmFlavour::lxqt(), screens);

  EXPECT_EQ(pictures.setPicture(DisplayIdentifier("SCREEN"), DesktopPicture{"file:///p/My%20Frame.png", {}}), std::nullopt);

  // The address is decoded to a plain path before it is passed; the picture read back comes from
  // the settings file the script wrote and is turned into an address again.
  EXPECT_EQ(readFile(session.tree().home().file("arguments")), "--profile=lxqt\n--set-wallpaper\n/p/My Frame.png\n--wallpaper-mode\nzoom\n");
  EXPECT_EQ(pictures.currentPicture(DisplayIdentifier("SCREEN")), (DesktopPicture{"file:///p/My%20Frame.png", {}}));
}

TEST_F(LxqtDesktopPictures, FailingProgramIsAFailure) {
  setenv("FAIL", "1", 1);
  auto screens = oneScreen("SCREEN");
  PcmanfmDesktopPictures pictures(PcmanfmFlavour::lxqt(), screens);
  // A non-zero exit becomes this error text, and an address that is not a local file gets its own
  // message naming the address.
  EXPECT_EQ(pictures.setPicture(DisplayIdentifier("SCREEN"), DesktopPicture{"file:///p/a.png", {}}), "pcmanfm-qt failed");
  EXPECT_EQ(pictures.setPicture(DisplayIdentifier("SCREEN"), DesktopPicture{"https://example.invalid/a.png", {}}),
            "not a local file: https://example.invalid/a.png");
}

}  // namespace
}  // namespace orvelle
