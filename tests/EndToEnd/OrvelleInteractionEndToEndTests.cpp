// Interaction mode in the real program, driven the way a desktop drives it: a
// mocked StatusNotifierWatcher stands for the tray host, the menu is clicked
// through its exported dbusmenu, keys are typed through XTEST and another X
// client takes the keyboard focus.

// gtest before X11: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/SharedTestBus.h"
#include "fixtures/TrayHostMock.h"
#include "fixtures/VirtualDisplay.h"

#include <X11/Xlib.h>

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

// Reports every key and pause the page receives, in order: each report waits
// for the one before, so a later report arriving means the earlier ones did.
const char* const keyReportingPage = R"PAGE(<!doctype html>
<html><body style="margin:0;background:#246">
<script>
  var queue = Promise.resolve();
  function report(path) { queue = queue.then(function () { return fetch(path).catch(function () {}); }); }
  document.addEventListener('keydown', function (event) { report('/key/down/' + event.key); });
  document.addEventListener('keyup', function (event) { report('/key/up/' + event.key); });
  window.orvelle.on('pause', function () { report('/event/pause'); });
  report('/event/loaded');
</script></body></html>)PAGE";

class OrvelleInteractionEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sharedTestBus().isRunning());
    ASSERT_TRUE(display.isRunning());
    trayHost = std::make_unique<TrayHostMock>(sharedTestBus());
    ASSERT_TRUE(trayHost->isRunning());

    server.setPage("/wallpaper", keyReportingPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");
  }

  void TearDown() override {
    if (other) {
      XCloseDisplay(other);
      other = nullptr;
    }
  }

  // No XDG_SESSION_ID of its own: the menu and the keyboard are what is tested.
  std::unique_ptr<ChildProcess> launch() { return OrvelleProcessHarness::launch(harness.x11Environment(display, std::nullopt)); }

  // What a tray host sends when the user clicks an item.
  void click(const std::string& path, const std::string& label) const {
    ASSERT_TRUE(trayHost->click(path, label, deadline)) << "no menu item " << label;
  }

  std::string focusedWindowName() const { return testing::focusedWindowName(display); }
  void typeKeys(std::vector<std::string> keys) const { testing::typeKeys(display, std::move(keys)); }

  // Another application's window takes the keyboard.
  void focusAnotherApplication() {
    other = XOpenDisplay(display.name().c_str());
    ASSERT_NE(other, nullptr);
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 200, 200, 0, 0, 0);
    XStoreName(other, window, "another application");
    XMapRaised(other, window);
    XSync(other, False);
    ASSERT_TRUE(spinUntil(
        [&] {
          XWindowAttributes attributes{};
          return XGetWindowAttributes(other, window, &attributes) && attributes.map_state == IsViewable;
        },
        deadline));
    XSetInputFocus(other, window, RevertToPointerRoot, CurrentTime);
    XSync(other, False);
  }

  // Launches the program and waits for its page and its tray registration.
  std::unique_ptr<ChildProcess> launchWithMenu(std::string& menu) {
    auto orvelle = launch();
    EXPECT_TRUE(spinUntil([&] { return server.requestCount("/event/loaded") > 0; }, deadline)) << orvelle->standardError();
    std::optional<std::string> item;
    EXPECT_TRUE(spinUntil([&] { return (item = trayHost->registeredItem()).has_value(); }, deadline)) << orvelle->standardError();
    if (item) menu = trayHost->menuPath(*item);
    return orvelle;
  }

  void enterInteraction(ChildProcess& orvelle, const std::string& menu, int times) {
    ASSERT_NO_FATAL_FAILURE(click(menu, "Interact with Wallpaper"));
    ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle.standardError(), "interaction mode entered") == times; }, deadline))
        << orvelle.standardError();
    // The wallpaper window takes the keyboard on its own.
    ASSERT_TRUE(spinUntil([&] { return focusedWindowName() == "Orvelle wallpaper"; }, deadline)) << focusedWindowName();
    EXPECT_TRUE(spinUntil([&] { return trayHost->menuItemId(menu, "Stop Interacting").has_value(); }, deadline));
  }

  VirtualDisplay display;
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::unique_ptr<TrayHostMock> trayHost;
  Display* other = nullptr;
};

TEST_F(OrvelleInteractionEndToEndTests, TheMenuEntersInteractionModeKeysReachThePageAndEscapeLeavesUnseen) {
  std::string menu;
  auto orvelle = launchWithMenu(menu);
  ASSERT_FALSE(menu.empty());

  ASSERT_NO_FATAL_FAILURE(enterInteraction(*orvelle, menu, 1));
  ASSERT_NO_FATAL_FAILURE(typeKeys({"a"}));
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/key/up/a") > 0; }, deadline)) << orvelle->standardError();
  EXPECT_EQ(server.requestCount("/key/down/a"), 1);

  ASSERT_NO_FATAL_FAILURE(typeKeys({"Escape"}));
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "interaction mode left") == 1; }, deadline))
      << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return trayHost->menuItemId(menu, "Interact with Wallpaper").has_value(); }, deadline));
  // Out of interaction mode the page hears no keys at all.
  ASSERT_NO_FATAL_FAILURE(typeKeys({"b"}));
  // The pause reaches the page after the keys did: once its report is in,
  // a report of Escape's press or release, or of "b", would have been too.
  ASSERT_NO_FATAL_FAILURE(click(menu, "Pause Wallpaper"));
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/event/pause") > 0; }, deadline)) << orvelle->standardError();
  EXPECT_EQ(server.requestCount("/key/down/Escape"), 0);
  EXPECT_EQ(server.requestCount("/key/up/Escape"), 0);
  EXPECT_EQ(server.requestCount("/key/down/b"), 0);
  terminateCleanly(*orvelle);
}

TEST_F(OrvelleInteractionEndToEndTests, StopInteractingAndSwitchingToAnotherApplicationLeaveInteractionMode) {
  std::string menu;
  auto orvelle = launchWithMenu(menu);
  ASSERT_FALSE(menu.empty());

  ASSERT_NO_FATAL_FAILURE(enterInteraction(*orvelle, menu, 1));
  ASSERT_NO_FATAL_FAILURE(click(menu, "Stop Interacting"));
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "interaction mode left") == 1; }, deadline))
      << orvelle->standardError();

  ASSERT_NO_FATAL_FAILURE(enterInteraction(*orvelle, menu, 2));
  ASSERT_NO_FATAL_FAILURE(focusAnotherApplication());
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "interaction mode left") == 2; }, deadline))
      << orvelle->standardError();
  EXPECT_TRUE(spinUntil([&] { return trayHost->menuItemId(menu, "Interact with Wallpaper").has_value(); }, deadline));
  terminateCleanly(*orvelle);
}

}  // namespace
}  // namespace orvelle::testing
