// "Choose…" in the Wallpaper pane of the real program, through the
// accessibility tree: it opens a file chooser, and the picture chosen there is
// stored and shown on the display; the fit pickers are reached by keyboard.

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fixtures/AccessibilityTree.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"
#include "fixtures/WallpaperRendererWindow.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;
constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

DBusTestBus* testBus = nullptr;
VirtualDisplay* display = nullptr;
AccessibilityBus* accessibility = nullptr;

// A plain red picture, so the display shows red wherever no window covers it.
void writeRedPicture(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

std::optional<DecodedImage> screenImage() {
  TemporaryFolder folder;
  const std::string path = folder.file("screen.png");
  if (!display->screenshot(path)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  StillImage image;
  image.png.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return DecodedImage::fromPng(image);
}

class WallpaperFileChoiceTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testBus = new DBusTestBus();
    display = new VirtualDisplay(screenWidth, screenHeight);
    accessibility = new AccessibilityBus(display->name());
  }
  static void TearDownTestSuite() {
    delete accessibility;
    accessibility = nullptr;
    delete testBus;
    testBus = nullptr;
    delete display;
    display = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(testBus && testBus->isRunning());
    ASSERT_TRUE(display->isRunning());
    ASSERT_TRUE(accessibility->isRunning()) << accessibility->failure();
    harness.storePreferences(R"({"wallpaperAddress":""})");
  }

  std::unique_ptr<ChildProcess> launch() const {
    auto variables = harness.x11Environment(*display, std::nullopt);
    for (auto& [name, value] : accessibility->clientEnvironment()) variables[name] = value;
    // No portal here: the chooser is GTK's own dialog, in the program.
    variables["GTK_USE_PORTAL"] = "0";
    return OrvelleProcessHarness::launch(variables);
  }

  std::optional<AccessibleElement> openWallpaperPane(ChildProcess& orvelle) const {
    auto second = launch();
    auto status = second->waitForExit(deadline);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second->standardError();
    std::optional<AccessibleElement> window;
    if (!spinUntil([&] { return (window = findWindow(*accessibility, "Orvelle Settings")).has_value(); }, deadline)) {
      ADD_FAILURE() << "no settings window\n" << orvelle.standardError();
      return std::nullopt;
    }
    auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, "Wallpaper");
    if (!tab || !tab->activate("click")) return std::nullopt;
    EXPECT_TRUE(spinUntil([&] { return window->showsElement(ATSPI_ROLE_TEXT, "Web address"); }, deadline));
    return window;
  }

  std::string stored(const std::string& field) const {
    auto defaults = nlohmann::json::parse(readFile(harness.home().file("config/tech.brackwell.Orvelle/defaults.json")), nullptr, false);
    if (!defaults.is_object()) return "(unreadable)";
    auto preferences = defaults.find("tech.brackwell.orvelle.preferences");
    if (preferences == defaults.end() || !preferences->is_object() || !preferences->contains(field)) return "(missing)";
    return (*preferences)[field].dump();
  }

  OrvelleProcessHarness harness;
};

TEST_F(WallpaperFileChoiceTests, ChooseOpensAChooserAndTheChosenPictureIsWhatTheDisplayShows) {
  const std::string picture = harness.home().file("red picture.png");
  writeRedPicture(picture);
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openWallpaperPane(*orvelle);
  ASSERT_TRUE(window);

  auto choose = window->find(ATSPI_ROLE_PUSH_BUTTON, "Choose\u2026");
  ASSERT_TRUE(choose);
  ASSERT_TRUE(choose->activate("click"));
  std::optional<AccessibleElement> chooser;
  ASSERT_TRUE(spinUntil([&] { return (chooser = findWindow(*accessibility, "Choose a Page, Video or Picture")).has_value(); }, deadline))
      << orvelle->standardError();

  // As a person would: type the file's path into the chooser and press Return.
  ASSERT_TRUE(spinUntil([&] { return chooser->hasState(ATSPI_STATE_ACTIVE); }, deadline));
  typeText(*display, picture);
  typeKeys(*display, {"Return"});

  EXPECT_TRUE(spinUntil([&] { return stored("wallpaperAddress") == nlohmann::json(picture).dump(); }, deadline))
      << stored("wallpaperAddress") << "\n" << orvelle->standardError();
  // The display shows the picture: red where no window covers it.
  EXPECT_TRUE(spinUntil([&] {
    const auto screen = screenImage();
    if (!screen) return false;
    const auto corner = screen->rgb(screenWidth - 4, screenHeight - 4);
    return corner[0] > 200 && corner[1] < 50 && corner[2] < 50;
  }, deadline)) << orvelle->standardError();
  terminateCleanly(*orvelle);
}

TEST_F(WallpaperFileChoiceTests, TheFitPickerIsReachedByKeyboardAndStoresItsChoice) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openWallpaperPane(*orvelle);
  ASSERT_TRUE(window);
  auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, "Wallpaper");
  ASSERT_TRUE(tab && tab->grabFocus());
  auto picker = window->tabTo(ATSPI_ROLE_COMBO_BOX, "Fit for videos and pictures", [] { typeKeys(*display, {"Tab"}); });
  ASSERT_TRUE(picker);
  // Alt+Down opens the list; Down moves from Fill to Fit; Return takes it.
  typeKeys(*display, {"alt+Down"});
  typeKeys(*display, {"Down"});
  typeKeys(*display, {"Return"});
  EXPECT_TRUE(spinUntil([&] { return stored("mediaFit") == "\"fit\""; }, deadline)) << stored("mediaFit");
  terminateCleanly(*orvelle);
}

}  // namespace
}  // namespace orvelle::testing
