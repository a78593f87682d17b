// A display covered by other windows stops drawing: the real program under a
// window manager that keeps the EWMH lists (openbox), with real full-screen
// and maximised windows of another X client covering the display, and the
// page reporting what it sees to the test's server.

// gtest before X11: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/SharedTestBus.h"
#include "fixtures/TrayHostMock.h"
#include "fixtures/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;
constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;
constexpr unsigned long wallpaperColour = 0x2E8B57;
constexpr unsigned long applicationColour = 0x1E64D2;

// Reports, in order, its visibility at the start and at every change, and the
// program's events; each report waits for the one before.
const char* const reportingPage = R"PAGE(<!doctype html>
<html><body style="margin:0;height:100vh;background:#2e8b57">
<script>
  var queue = Promise.resolve();
  function report(path) { queue = queue.then(function () { return fetch(path).catch(function () {}); }); }
  document.addEventListener('visibilitychange', function () { report('/visibility/' + document.visibilityState); });
  window.orvelle.on('pause', function () { report('/event/pause'); });
  window.orvelle.on('resume', function () { report('/event/resume/' + document.visibilityState); });
  report('/loaded/' + document.visibilityState);
</script></body></html>)PAGE";

// Another application: its own X connection and its windows.
class Application {
 public:
  explicit Application(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Application() {
    if (display_) XCloseDisplay(display_);
  }
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  [[nodiscard]] bool isOpen() const { return display_ != nullptr; }

  // A window in the given EWMH states (and on the given workspace), as a
  // program asks for them before its window is first shown.
  Window show(const std::vector<const char*>& states, std::optional<long> workspace = std::nullopt) {
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 100, 100, 400, 300, 0, 0, applicationColour);
    XStoreName(display_, window, "covering application");
    std::vector<Atom> atoms;
    for (const char* state : states) atoms.push_back(XInternAtom(display_, state, False));
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    if (workspace) {
      XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&*workspace), 1);
    }
    XMapWindow(display_, window);
    XSync(display_, False);
    return window;
  }

  void close(Window window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
  }

  // The colour on screen at a point, as 0xRRGGBB.
  unsigned long pixel(int x, int y) const {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFUL;
    const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
  }

  [[nodiscard]] bool windowManagerRuns() const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_),
                                          XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &remaining, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    return found;
  }

 private:
  Display* display_;
};

class CoveredDisplayEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sharedTestBus().isRunning());
    ASSERT_TRUE(display.isRunning());
    trayHost = std::make_unique<TrayHostMock>(sharedTestBus());
    ASSERT_TRUE(trayHost->isRunning());
    server.setPage("/wallpaper", reportingPage);
    harness.storePreferences(R"({"wallpaperAddress":")" + server.address("/wallpaper") + R"("})");

    environment = harness.x11Environment(display, std::nullopt);
    windowManager = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"}, environment, "orvelle-covered-wm");
    application = std::make_unique<Application>(display.name());
    ASSERT_TRUE(application->isOpen());
    ASSERT_TRUE(spinUntil([&] { return application->windowManagerRuns(); }, deadline))
        << "openbox did not start: " << windowManager->standardError();
  }

  std::unique_ptr<ChildProcess> launchWithMenu(std::string& menu) {
    auto orvelle = OrvelleProcessHarness::launch(environment);
    EXPECT_TRUE(spinUntil([&] { return server.requestCount("/loaded/visible") > 0; }, deadline)) << orvelle->standardError();
    std::optional<std::string> item;
    EXPECT_TRUE(spinUntil([&] { return (item = trayHost->registeredItem()).has_value(); }, deadline)) << orvelle->standardError();
    if (item) menu = trayHost->menuPath(*item);
    // The wallpaper is on screen before anything covers it.
    EXPECT_TRUE(spinUntil([&] { return showsWallpaper(); }, deadline)) << orvelle->standardError();
    return orvelle;
  }

  bool showsWallpaper() const { return application->pixel(screenWidth / 2, screenHeight / 2) == wallpaperColour; }

  bool waitForReports(const std::string& path, int count, ChildProcess& orvelle) {
    const bool arrived = spinUntil([&] { return server.requestCount(path) >= count; }, deadline);
    EXPECT_TRUE(arrived) << path << " arrived " << server.requestCount(path) << " times: " << orvelle.standardError();
    return arrived && server.requestCount(path) == count;
  }

  VirtualDisplay display{screenWidth, screenHeight};
  OrvelleProcessHarness harness;
  LoopbackHttpServer server;
  std::unique_ptr<TrayHostMock> trayHost;
  std::map<std::string, std::string> environment;
  std::unique_ptr<ChildProcess> windowManager;
  std::unique_ptr<Application> application;
};

TEST_F(CoveredDisplayEndToEndTests, CoveredPagesAreHiddenWithoutAPauseAndComeBackWithoutBlack) {
  std::string menu;
  auto orvelle = launchWithMenu(menu);
  ASSERT_FALSE(menu.empty());
  const auto labels = trayHost->menuLabels(menu);

  // A full-screen window: the page is hidden, as a tab in the background is.
  Window cover = application->show({"_NET_WM_STATE_FULLSCREEN"});
  ASSERT_TRUE(waitForReports("/visibility/hidden", 1, *orvelle));
  EXPECT_EQ(occurrences(orvelle->standardError(), "is covered by other windows"), 1);
  EXPECT_EQ(trayHost->menuLabels(menu), labels) << "covered is not paused: the menu says what it said";

  // Gone again: from the moment the window goes until the page shows, the
  // screen shows the window or the page, never an empty black display.
  application->close(cover);
  std::vector<unsigned long> seen;
  gint64 steadySince = 0;
  const bool settled = spinUntil(
      [&] {
        const unsigned long colour = application->pixel(screenWidth / 2, screenHeight / 2);
        if (seen.empty() || seen.back() != colour) seen.push_back(colour);
        if (colour != wallpaperColour) steadySince = 0;
        if (colour == wallpaperColour && steadySince == 0) steadySince = g_get_monotonic_time();
        return steadySince != 0 && g_get_monotonic_time() - steadySince > G_USEC_PER_SEC;
      },
      deadline);
  EXPECT_TRUE(settled) << orvelle->standardError();
  for (const unsigned long colour : seen) {
    EXPECT_TRUE(colour == wallpaperColour || colour == applicationColour) << std::hex << "the screen showed " << colour;
  }
  ASSERT_TRUE(waitForReports("/visibility/visible", 1, *orvelle));

  // A maximised window on another workspace hides nothing until that
  // workspace is shown; coming back shows the page again.
  Window elsewhere = application->show({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}, 1);
  ASSERT_EQ(system(("DISPLAY=" + display.name() + " xdotool set_desktop 1").c_str()), 0);
  ASSERT_TRUE(waitForReports("/visibility/hidden", 2, *orvelle));
  ASSERT_EQ(system(("DISPLAY=" + display.name() + " xdotool set_desktop 0").c_str()), 0);
  ASSERT_TRUE(waitForReports("/visibility/visible", 2, *orvelle));
  EXPECT_TRUE(spinUntil([&] { return showsWallpaper(); }, deadline));
  application->close(elsewhere);

  // Paused stays paused whatever covers it and goes.
  ASSERT_TRUE(trayHost->click(menu, "Pause Wallpaper", deadline));
  ASSERT_TRUE(waitForReports("/event/pause", 1, *orvelle));
  ASSERT_TRUE(waitForReports("/visibility/hidden", 3, *orvelle));
  cover = application->show({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "is covered by other windows") == 3; }, deadline))
      << orvelle->standardError();
  application->close(cover);
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "is uncovered") == 3; }, deadline))
      << orvelle->standardError();
  ASSERT_TRUE(trayHost->click(menu, "Resume Wallpaper", deadline));
  // The page hears "resume" while still hidden (its view is shown right after
  // the event is sent): had the uncovering shown it, it would be visible by then.
  ASSERT_TRUE(spinUntil([&] { return server.requestCount("/event/resume/hidden") + server.requestCount("/event/resume/visible") > 0; },
                        deadline))
      << orvelle->standardError();
  EXPECT_EQ(server.requestCount("/event/resume/hidden"), 1);
  ASSERT_TRUE(waitForReports("/visibility/visible", 3, *orvelle));
  EXPECT_EQ(server.requestCount("/event/pause"), 1) << "only the person's own pause";
  terminateCleanly(*orvelle);
}

}  // namespace
}  // namespace orvelle::testing
