// gtest before X11: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Displays/DisplayIdentity.h"
#include "Displays/Linux/GdkScreenSource.h"
#include "Platform/LogindSleepSignal.h"
#include "Displays/Linux/LinuxDisplayIdentity.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/RequiredEnvironment.h"
#include "fixtures/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

namespace orvelle {
namespace {

using testing::ChildProcess;
using testing::DBusMock;
using testing::DBusTestBus;
using testing::skipOrFailWithoutEnvironment;
using testing::spinUntil;
using testing::VirtualDisplay;

// An EDID base block: vendor "ORV", product 0x1234, serial 0x01020304, week 12 of 2021.
std::vector<std::uint8_t> sampleEdid() {
  // Builds a 128-byte block with the fixed 8-byte header. All unset bytes stay zero.
  std::vector<std::uint8_t> bytes(128, 0);
  const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(header, header + 8, bytes.begin());
  // Each letter is stored as 1 to 26 in five bits, first letter highest. The 16-bit result is
  // stored high byte first.
  const std::uint16_t vendor = ('O' - 'A' + 1) << 10 | ('R' - 'A' + 1) << 5 | ('V' - 'A' + 1);
  bytes[8] = vendor >> 8;
  bytes[9] = vendor & 0xFF;
  // Product and serial go low byte first, so 0x1234 becomes 0x34, 0x12.
  bytes[10] = 0x34;
  bytes[11] = 0x12;
  bytes[12] = 0x04;
  bytes[13] = 0x03;
  bytes[14] = 0x02;
  bytes[15] = 0x01;
  bytes[16] = 12;
  // The year is stored as an offset from 1990, so 2021 gives 31.
  bytes[17] = 2021 - 1990;
  bytes[18] = 1;
  bytes[19] = 4;
  // The last byte makes all 128 bytes sum to a multiple of 256. If the first 127 sum to 200 mod
  // 256 it is 56; if they sum to 0 mod 256, the outer % 256 makes it 0 rather than 256.
  const int sum = std::accumulate(bytes.begin(), bytes.end() - 1, 0);
  bytes[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  return bytes;
}

class GdkScreenSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The private buses come first: GLib keeps its first bus connections.
    buses = new DBusTestBus();
    ASSERT_TRUE(buses->isRunning());
    server = new VirtualDisplay(1280, 800);
    ASSERT_TRUE(server->isRunning());
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    // The buses first: stopping them iterates the main loop, which must not
    // find GTK's display gone. Nothing dispatches GTK's connection after
    // that, so the X server can go: killed and reaped here, not left to init.
    delete buses;
    buses = nullptr;
    delete server;
    server = nullptr;
  }

  static GdkDisplay* display() { return gdk_display_get_default(); }
  static Display* xdisplay() { return gdk_x11_display_get_xdisplay(display()); }

  static void setEdid(const std::vector<std::uint8_t>& bytes) {
    // Only the first output is changed, which matches the single-output virtual servers used here.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(xdisplay(), DefaultRootWindow(xdisplay()));
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    const Atom edid = XInternAtom(xdisplay(), "EDID", False);
    // An empty vector deletes the property, which restores the default no-EDID state after a test.
    if (bytes.empty()) {
      XRRDeleteOutputProperty(xdisplay(), resources->outputs[0], edid);
    } else {
      XRRChangeOutputProperty(xdisplay(), resources->outputs[0], edid, XA_INTEGER, 8, PropModeReplace, bytes.data(),
                              static_cast<int>(bytes.size()));
    }
    XRRFreeScreenResources(resources);
    // XSync makes the property change reach the server before the next read.
    XSync(xdisplay(), False);
  }

  // One sleep signal per test, passed to every source the test builds.
  LogindSleepSignal sleepSignal;
  static DBusTestBus* buses;
  static VirtualDisplay* server;
};

DBusTestBus* GdkScreenSourceTest::buses = nullptr;
VirtualDisplay* GdkScreenSourceTest::server = nullptr;

TEST_F(GdkScreenSourceTest, ListsTheVirtualMonitorByItsConnectorNameWithoutEdid) {
  const auto outputs = connectedX11Outputs(display());
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_TRUE(outputs[0].edid.empty());  // Xvfb reports none

  GdkScreenSource source(display(), sleepSignal);
  const auto screens = source.screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, (ScreenFrame{0, 0, 1280, 800}));
  EXPECT_EQ(screens[0].scaleFactor, 1);
  EXPECT_EQ(screens[0].name, outputs[0].name);
  ASSERT_TRUE(screens[0].identifier);
  EXPECT_EQ(*screens[0].identifier, displayIdentifierFor(std::nullopt, outputs[0].name, false));
  EXPECT_EQ(screens[0].identifier->rawValue().size(), 36u);
  // The same display gives the same identifier on every read.
  EXPECT_EQ(source.screens()[0].identifier, screens[0].identifier);
  // A freshly built source gives the same identifier, so it comes from the display, not from
  // source state.
  EXPECT_EQ(GdkScreenSource(display(), sleepSignal).screens()[0].identifier, screens[0].identifier);
}

TEST_F(GdkScreenSourceTest, TheOneOutputOfAServerGtkTakesForOneWithoutOutputsNamesTheMonitor) {
  if (!g_find_program_in_path("Xephyr")) {
    return testing::skipOrFailWithoutEnvironment("Xephyr is not installed (scripts/setup installs xserver-xephyr)");
  }
  // Xephyr's one output is called "default": GTK makes a monitor of no output there.
  VirtualDisplay nested(1024, 768, testing::DisplayServer::xephyr);
  ASSERT_TRUE(nested.isRunning());
  GdkDisplay* other = gdk_display_open(nested.name().c_str());
  ASSERT_NE(other, nullptr);
  const auto outputs = connectedX11Outputs(other);
  ASSERT_EQ(outputs.size(), 1u);
  // Confirms the case under test: GTK's monitor 0 has no output, yet the source still names it by
  // the server's one output.
  ASSERT_EQ(gdk_x11_screen_get_monitor_output(gdk_display_get_default_screen(other), 0), static_cast<XID>(None));
  {
    GdkScreenSource source(other, sleepSignal);
    const auto screens = source.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].name, outputs[0].name);
    EXPECT_EQ(screens[0].identifier, displayIdentifierFor(std::nullopt, outputs[0].name, false));
  }
  // The display is closed only after the source's scope has ended.
  gdk_display_close(other);
}

TEST_F(GdkScreenSourceTest, AnEdidOnTheOutputGivesTheMonitorsOwnIdentity) {
  const auto bytes = sampleEdid();
  const auto identity = parseEdid(bytes);
  ASSERT_TRUE(identity);
  setEdid(bytes);
  const auto outputs = connectedX11Outputs(display());
  ASSERT_EQ(outputs.size(), 1u);
  // Some servers drop properties set by clients. The EDID is cleared before skipping, so later
  // tests see the default.
  if (outputs[0].edid.empty()) {
    setEdid({});
    return skipOrFailWithoutEnvironment("this X server does not keep client-made output properties");
  }
  EXPECT_EQ(outputs[0].edid, bytes);

  GdkScreenSource source(display(), sleepSignal);
  const auto screens = source.screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].identifier, displayIdentifierFor(identity, outputs[0].name, false));
  EXPECT_NE(screens[0].identifier, displayIdentifierFor(std::nullopt, outputs[0].name, false));

  // A broken EDID falls back to the connector name.
  auto broken = bytes;
  // Flipping every bit of the checksum byte breaks the sum rule, so parsing must fail and the
  // identifier falls back to the connector name.
  broken[127] ^= 0xFF;
  setEdid(broken);
  EXPECT_EQ(source.screens()[0].identifier, displayIdentifierFor(std::nullopt, outputs[0].name, false));
  setEdid({});
}

TEST_F(GdkScreenSourceTest, ReportsThePointerLocationInDesktopCoordinates) {
  GdkScreenSource source(display(), sleepSignal);
  // Moves the pointer from a separate process, so the source has to read it from the server.
  ChildProcess move({"xdotool", "mousemove", "321", "123"}, {{"DISPLAY", server->name()}});
  auto status = move.waitForExit(20);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(spinUntil(
      [&] {
        auto pointer = source.pointerLocation();
        return pointer && pointer->x == 321 && pointer->y == 123;
      },
      10));
}

TEST_F(GdkScreenSourceTest, CoalescesScreenChangeSignalsIntoOneReport) {
  GdkScreenSource source(display(), sleepSignal);
  int reports = 0;
  auto token = source.observeScreenParametersChanged([&] { ++reports; });
  GdkScreen* screen = gdk_display_get_default_screen(display());
  // Three signals in one turn must give a single report.
  g_signal_emit_by_name(screen, "monitors-changed");
  g_signal_emit_by_name(screen, "size-changed");
  g_signal_emit_by_name(screen, "monitors-changed");
  EXPECT_EQ(reports, 0);  // on a later pass, not inside the signal
  EXPECT_TRUE(spinUntil([&] { return reports == 1; }, 10));
  // Runs the loop on to show that no second report follows the first.
  spinUntil([] { return false; }, 0.2);
  EXPECT_EQ(reports, 1);

  // Resetting the token unsubscribes, so later signals give no report.
  token.reset();
  g_signal_emit_by_name(screen, "monitors-changed");
  spinUntil([] { return false; }, 0.2);
  EXPECT_EQ(reports, 1);
}

TEST_F(GdkScreenSourceTest, WakeComesFromLogindPrepareForSleepFalse) {
  // A logind mock on the private system bus that stands in for the real login manager.
  auto logind = DBusMock::fromTemplate(*buses, G_BUS_TYPE_SYSTEM, "logind", "org.freedesktop.login1", "/org/freedesktop/login1");
  ASSERT_TRUE(logind && logind->isRunning());
  GdkScreenSource source(display(), sleepSignal);
  int wakes = 0;
  auto token = source.observeWake([&] { ++wakes; });
  // Waits until the subscription is live, otherwise the signals below could go by unseen.
  ASSERT_TRUE(spinUntil([&] { return source.isListeningForWake(); }, 10));

  // A true argument announces sleep, and no wake report may follow it. Only the false that comes
  // after it counts as a wake.
  ASSERT_TRUE(logind->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                 g_variant_new_parsed("[<true>]")));
  spinUntil([] { return false; }, 0.3);
  EXPECT_EQ(wakes, 0);
  ASSERT_TRUE(logind->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                 g_variant_new_parsed("[<false>]")));
  EXPECT_TRUE(spinUntil([&] { return wakes == 1; }, 10));
}

}  // namespace
}  // namespace orvelle
