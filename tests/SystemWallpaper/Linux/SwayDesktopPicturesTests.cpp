// sway's output backgrounds through its IPC, in a private headless sway whose
// outputs are checked with grim screenshots; no wallpaper window covers them,
// so what shows is the background itself.

#include "SystemWallpaper/Linux/SwayDesktopPictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/FileAddress.h"
#include "SystemWallpaper/WorkspaceSystemWallpaperSynchronizer.h"
#include "fakes/FakePreferencesProvider.h"
#include "fakes/FakeScreenProvider.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/MainLoop.h"

namespace orvelle {
namespace {

using testing::FakePreferencesProvider;
using testing::FakeScreenProvider;
using testing::HeadlessSway;
using testing::Rgb;
using testing::shareOfColour;
using testing::spinUntil;
using testing::TemporaryFolder;

// How long shows() keeps taking screenshots before it gives up; it is passed straight to
// spinUntil.
constexpr double deadline = 30;
// Three distinct colours, so a screenshot tells which of the user's picture and the two frames an
// output shows.
constexpr Rgb userColour = 0xC04020;
constexpr Rgb firstFrameColour = 0x2050D0;
constexpr Rgb secondFrameColour = 0x30A040;

// A PNG of one colour.
std::vector<std::uint8_t> solidPng(Rgb colour) {
  // The picture is a 64 by 48 RGB pixbuf with 8 bits per channel and no alpha; it only has to be
  // big enough to be loaded and scaled to fill an output.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  // gdk_pixbuf_fill takes packed RGBA, so the colour is shifted into the top three bytes and the
  // alpha set opaque: 0xC04020 becomes 0xC04020FF.
  gdk_pixbuf_fill(pixbuf, (colour << 8) | 0xFF);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  // The encoded bytes are copied into the vector first, so freeing the GLib buffer and dropping
  // the pixbuf leaves the result intact.
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The length is passed explicitly because PNG bytes contain zeros that would end a C string.
  g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()), static_cast<gssize>(bytes.size()), nullptr);
}

const DisplayIdentifier first("FIRST");
const DisplayIdentifier second("SECOND");

class SwayDesktopPicturesTests : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test stops unless missingTools reports nothing; the message points at the setup script
    // that installs the headless compositor and screenshot tools.
    ASSERT_EQ(HeadlessSway::missingTools(), "") << "scripts/setup installs them";
    // The user's picture is written before sway starts, because the configuration names it as
    // every output's background.
    writeBytes(userPicture, solidPng(userColour));
    // Two outputs side by side, WL-1 at 640x480 from x 0 and WL-2 at 800x600 from x 640. The
    // $pictures variable resolves the background path, so reading it back exercises sway
    // variables.
    compositor = std::make_unique<HeadlessSway>("xwayland disable\n"
                                                "output WL-1 mode 640x480 position 0 0\n"
                                                "output WL-2 mode 800x600 position 640 0\n"
                                                "set $pictures " + pictures.path() + "\n"
                                                "output * bg $pictures/user.png fill\n",
                                                2);
    ASSERT_TRUE(compositor->isRunning()) << compositor->failure();
    // Screens as GTK describes them on Wayland: no connector names, only places.
    ScreenDescription left;
    left.identifier = first;
    // Each frame matches its output's place and size, the only thing the picture class has to find
    // outputs by.
    left.frame = ScreenFrame{0, 0, 640, 480};
    ScreenDescription right;
    right.identifier = second;
    right.frame = ScreenFrame{640, 0, 800, 600};
    screens.screenList = {left, right};
    // SWAYSOCK is sway's IPC socket; at() throws if the compositor's environment lacks it, which
    // ends SetUp.
    socket = compositor->clientEnvironment().at("SWAYSOCK");
  }

  // Waits until a screenshot of `output` is (almost) all `colour`.
  bool shows(const std::string& output, Rgb colour) {
    // Each try overwrites the same screenshot file named after the output in the pictures folder.
    const std::string path = pictures.file(output + ".png");
    double share = 0;
    const bool shown = spinUntil(
        [&] { return compositor->screenshot(output, path) && (share = shareOfColour(path, colour)) > 0.95; }, deadline);
    if (!shown) ADD_FAILURE() << output << ": share of the colour " << share << "\n" << compositor->log();
    return shown;
  }

  // pictures is declared before userPicture, so the folder exists when userPicture is initialised
  // from it; reordering these members would break that.
  TemporaryFolder pictures;
  const std::string userPicture = pictures.file("user.png");
  std::unique_ptr<HeadlessSway> compositor;
  FakeScreenProvider screens;
  std::string socket;
};

TEST_F(SwayDesktopPicturesTests, StillFramesBecomeEachOutputsBackgroundAndTheUsersComesBack) {
  ASSERT_TRUE(SwayDesktopPictures::answers(socket));
  SwayDesktopPictures desktop(screens, socket);
  ASSERT_TRUE(shows("WL-1", userColour));
  // Before any change both displays read the configured background, as a file address, with no
  // variants.
  EXPECT_EQ(desktop.currentPicture(first), (DesktopPicture{fileAddressForPath(userPicture), {}}));
  EXPECT_EQ(desktop.currentPicture(second), (DesktopPicture{fileAddressForPath(userPicture), {}}));

  FakePreferencesProvider preferences;
  WorkspaceSystemWallpaperSynchronizer synchronizer(preferences, desktop, pictures.file("data"), [] { return 1700000000; });
  synchronizer.applyStillFrames({{first, StillImage{64, 48, solidPng(firstFrameColour)}},
                                 {second, StillImage{64, 48, solidPng(secondFrameColour)}}});

  EXPECT_TRUE(shows("WL-1", firstFrameColour));
  EXPECT_TRUE(shows("WL-2", secondFrameColour));
  // One record entry per display: two plain PNG frames bring no variants.
  EXPECT_EQ(preferences.preferences().originalSystemWallpaperAddresses.size(), 2u);

  synchronizer.restoreOriginalWallpapers();

  EXPECT_TRUE(shows("WL-1", userColour));
  EXPECT_TRUE(shows("WL-2", userColour));
  // Restore removes the still-frames folder as well as giving back the user's picture.
  EXPECT_FALSE(std::filesystem::exists(pictures.file("data/tech.brackwell.Orvelle/StillFrames")));
}

TEST_F(SwayDesktopPicturesTests, DisplayWithoutAnOutputAtItsPlaceIsRefused) {
  // No output starts at x 5000, so the second display cannot be found, neither for reading nor for
  // setting.
  screens.screenList[1].frame.x = 5000;
  SwayDesktopPictures desktop(screens, socket);
  EXPECT_EQ(desktop.currentPicture(second), std::nullopt);
  const auto failure = desktop.setPicture(second, DesktopPicture{fileAddressForPath(userPicture), {}});
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("no output"), std::string::npos) << *failure;
}

TEST(SwayWithoutCompositor, DoesNotAnswer) {
  TemporaryFolder folder;
  // A socket path with nothing behind it and an empty path both count as no sway.
  EXPECT_FALSE(SwayDesktopPictures::answers(folder.file("no-such-socket")));
  EXPECT_FALSE(SwayDesktopPictures::answers(""));
}

struct ConfigurationCase {
  const char* name;
  std::string configuration;
  std::optional<std::string> expected;  // for output HDMI-A-1, home /home/u
};

// gtest prints only the case's name for a failing parameter instead of dumping the struct.
void PrintTo(const ConfigurationCase& c, std::ostream* os) { *os << c.name; }

class SwayBackgroundInConfiguration : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(SwayBackgroundInConfiguration, FindsTheOutputsImage) {
  // Every case looks up output HDMI-A-1 with home /home/u, so ~ expands to /home/u.
  EXPECT_EQ(SwayDesktopPictures::backgroundInConfiguration(GetParam().configuration, "HDMI-A-1", "/home/u"), GetParam().expected);
}

// An output's own line wins over "*"; "$dir" must not take the value of "$dirty"; a colour, a
// relative path, a commented line or a line without bg gives nothing. The last lambda turns each
// case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwayBackgroundInConfiguration,
    ::testing::Values(
        ConfigurationCase{"EveryOutput", "output * bg /usr/share/backgrounds/sway/blue.png fill\n",
                          "/usr/share/backgrounds/sway/blue.png"},
        ConfigurationCase{"OwnLineOverEveryOutput", "output HDMI-A-1 bg /a.png fill\noutput * bg /b.png fill\n", "/a.png"},
        ConfigurationCase{"OtherOutputsLineIgnored", "output DP-1 bg /a.png fill\n", std::nullopt},
        ConfigurationCase{"QuotedPathWithSpaces", "output \"HDMI-A-1\" background \"/home/u/My Pictures/x.jpg\" stretch\n",
                          "/home/u/My Pictures/x.jpg"},
        ConfigurationCase{"VariablesAndHome", "set $dir ~/walls\nset $dirty nope\noutput * bg $dir/x.png fill\n",
                          "/home/u/walls/x.png"},
        ConfigurationCase{"SolidColour", "output * bg #336699 solid_color\n", std::nullopt},
        ConfigurationCase{"CommentedOut", "# output * bg /a.png fill\n", std::nullopt},
        ConfigurationCase{"OtherSettingsOnTheLine", "output HDMI-A-1 mode 1920x1080 position 0 0 bg /a.png fit\n", "/a.png"},
        ConfigurationCase{"RelativePath", "output * bg walls/x.png fill\n", std::nullopt},
        ConfigurationCase{"NoBackground", "output * mode 1920x1080\n", std::nullopt}),
    [](const ::testing::TestParamInfo<ConfigurationCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle
