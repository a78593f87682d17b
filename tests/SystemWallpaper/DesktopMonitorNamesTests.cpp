/*
 * Checks the choice functions that link platform screens to desktop settings: which of the
 * desktop's monitor names belongs to a screen, which connector name to use, which screens carry an
 * identifier, and which picture backend suits a desktop name. The screen helper builds a 1920 by
 * 1080 screen whose identifier comes from its name. Parameterised tables pair inputs with the
 * expected answer. The backend table gives each desktop string a probe that answers for one
 * backend only.
 */
#include "SystemWallpaper/DesktopMonitorNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SystemWallpaper/DesktopPictureBackend.h"

namespace orvelle {
namespace {

// Every screen built here is 1920 by 1080 at the given origin, and its identifier is "ID-"
// followed by the name, so a screen named "A" gets ID-A, which the identifier test relies on.
ScreenDescription screen(const std::string& name, double x, double y, double scale = 1) {
  ScreenDescription result;
  result.name = name;
  result.frame = ScreenFrame{x, y, 1920, 1080};
  result.scaleFactor = scale;
  result.identifier = DisplayIdentifier("ID-" + name);
  return result;
}

// One row of the monitor-name table: a label used as the test name, the screen as the platform
// reports it, the desktop's monitors (a name with an optional frame) and the name expected, or
// none.
struct MonitorCase {
  const char* name;
  ScreenDescription screen;
  std::vector<DesktopMonitorName> monitors;
  std::optional<std::string> expected;
};

// gtest prints a parameter through PrintTo, so a failing row shows only its label instead of the
// whole struct.
void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

class DesktopMonitorNameCases : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(DesktopMonitorNameCases, FindsTheDesktopsNameForTheScreen) {
  EXPECT_EQ(desktopMonitorName(GetParam().screen, GetParam().monitors), GetParam().expected);
}

// Two side-by-side frames: a screen whose origin is 0,0 lies in leftHalf, one at x=1920 in
// rightHalf.
const ScreenFrame leftHalf{0, 0, 1920, 1080};
const ScreenFrame rightHalf{1920, 0, 1920, 1080};

// In DevicePixelsOfAScaledScreen the screen sits at x=960 with scale 2, and the answer "1" means
// the origin is compared in device pixels: 960*2=1920 matches rightHalf. ConnectorWinsOverPosition
// puts HDMI-1 at leftHalf's origin and still expects HDMI-1, so a matching name beats position.
// NoMatch's origin 500,500 fits no frame, and NameWithoutPositionElsewhere offers only a frameless
// monitor with another name, so neither gives an answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopMonitorNameCases,
    ::testing::Values(
        // X11: GDK gives the connector, which is what Xfce and sway call the output.
        MonitorCase{"ConnectorName", screen("HDMI-1", 1920, 0), {{"DP-2", leftHalf}, {"HDMI-1", rightHalf}}, "HDMI-1"},
        MonitorCase{"ConnectorWinsOverPosition", screen("HDMI-1", 0, 0), {{"DP-2", leftHalf}, {"HDMI-1", rightHalf}}, "HDMI-1"},
        // Wayland: GDK knows make and model only, so the position decides.
        MonitorCase{"PositionWhenTheNameIsAMakeAndModel", screen("Dell U2720Q", 1920, 0),
                    {{"DP-2", leftHalf}, {"HDMI-1", rightHalf}}, "HDMI-1"},
        // Plasma names screens by index.
        MonitorCase{"ScreenIndexByPosition", screen("", 0, 0), {{"1", rightHalf}, {"0", leftHalf}}, "0"},
        MonitorCase{"DevicePixelsOfAScaledScreen", screen("eDP", 960, 0, 2), {{"0", leftHalf}, {"1", rightHalf}}, "1"},
        MonitorCase{"NoMatch", screen("HDMI-2", 500, 500), {{"DP-2", leftHalf}, {"HDMI-1", rightHalf}}, std::nullopt},
        MonitorCase{"NameWithoutPositionElsewhere", screen("HDMI-2", 0, 0), {{"DP-2", std::nullopt}}, std::nullopt},
        MonitorCase{"NoMonitorsAtAll", screen("HDMI-1", 0, 0), {}, std::nullopt}),
    [](const ::testing::TestParamInfo<MonitorCase>& info) { return std::string(info.param.name); });

// The first two checks show that the screen's own name is returned whether or not a monitor of
// that name is listed; only an empty screen name with no matching monitor yields none.
TEST(DesktopConnectorName, KnownMonitorFirstThenTheScreensOwnConnector) {
  EXPECT_EQ(desktopConnectorName(screen("HDMI-1", 0, 0), {{"HDMI-1", std::nullopt}}), "HDMI-1");
  EXPECT_EQ(desktopConnectorName(screen("HDMI-1", 0, 0), {{"DP-2", std::nullopt}}), "HDMI-1");
  EXPECT_EQ(desktopConnectorName(screen("", 0, 0), {{"DP-2", std::nullopt}}), std::nullopt);
}

// The anonymous screen has its identifier cleared, so identifiedScreens must skip it while keeping
// B before A as given rather than sorting; screenWithIdentifier looks up by identifier and yields
// nothing for an unknown one.
TEST(IdentifiedScreens, KeepsThePlatformsOrderAndLeavesOutScreensWithoutIdentifier) {
  auto anonymous = screen("VGA-1", 0, 0);
  anonymous.identifier.reset();
  const std::vector<ScreenDescription> screens{screen("B", 1920, 0), anonymous, screen("A", 0, 0)};
  EXPECT_EQ(identifiedScreens(screens), (std::vector<DisplayIdentifier>{DisplayIdentifier("ID-B"), DisplayIdentifier("ID-A")}));
  EXPECT_EQ(screenWithIdentifier(screens, DisplayIdentifier("ID-A"))->name, "A");
  EXPECT_FALSE(screenWithIdentifier(screens, DisplayIdentifier("ID-C")));
}

// One row of the backend table: the desktop string as the session reports it, the only backend
// whose probe answers, and the backend the chooser must return.
struct BackendCase {
  const char* name;
  const char* currentDesktop;
  DesktopPictureBackend answering;  // the one backend whose service answers
  DesktopPictureBackend expected;
};

void PrintTo(const BackendCase& c, std::ostream* os) { *os << c.name; }

class DesktopPictureBackendCases : public ::testing::TestWithParam<BackendCase> {};

TEST_P(DesktopPictureBackendCases, ChoosesFromTheDesktopAndWhatAnswers) {
  const BackendCase& c = GetParam();
  // The probe captures the row by reference and answers only for c.answering, so a row can make
  // the desktop's own backend silent.
  EXPECT_EQ(chooseDesktopPictureBackend(c.currentDesktop, [&](DesktopPictureBackend b) { return b == c.answering; }), c.expected);
}

using B = DesktopPictureBackend;
// The desktop string may be a colon-separated list matched without regard to case, and the first
// entry naming a known desktop decides: Unknown:KDE:GNOME gives plasma. A known desktop whose
// backend does not answer gives none rather than another backend that does, as PlasmaNotAnswering
// shows. An unknown or empty desktop also gives none.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopPictureBackendCases,
    ::testing::Values(BackendCase{"Gnome", "GNOME", B::gnome, B::gnome},
                      BackendCase{"Ubuntu", "ubuntu:GNOME", B::gnome, B::gnome},
                      BackendCase{"Budgie", "Budgie:GNOME", B::gnome, B::gnome},
                      BackendCase{"Cinnamon", "X-Cinnamon", B::cinnamon, B::cinnamon},
                      BackendCase{"Mate", "MATE", B::mate, B::mate},
                      BackendCase{"Plasma", "KDE", B::plasma, B::plasma},
                      BackendCase{"PlasmaNotAnswering", "KDE", B::gnome, B::none},
                      BackendCase{"Xfce", "XFCE", B::xfce, B::xfce},
                      BackendCase{"Sway", "sway", B::sway, B::sway},
                      BackendCase{"SwayWithoutItsSocket", "sway", B::none, B::none},
                      BackendCase{"Lxde", "LXDE", B::lxde, B::lxde},
                      BackendCase{"Lxqt", "LXQt", B::lxqt, B::lxqt},
                      BackendCase{"CaseIgnored", "xfce", B::xfce, B::xfce},
                      BackendCase{"FirstKnownEntryWins", "Unknown:KDE:GNOME", B::plasma, B::plasma},
                      BackendCase{"OtherCompositor", "Hyprland", B::gnome, B::none},
                      BackendCase{"Unset", "", B::gnome, B::none}),
    [](const ::testing::TestParamInfo<BackendCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle
