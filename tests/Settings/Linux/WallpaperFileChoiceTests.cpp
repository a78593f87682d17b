// "Choose…" and the fit picker in the Wallpaper pane of the real program,
// through the accessibility tree.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fixtures/AccessibilityTree.h"
#include "fixtures/AccessibleSuite.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

DBusTestBus*& testBus = AccessibleSuite::bus;
VirtualDisplay*& display = AccessibleSuite::display;
AccessibilityBus*& accessibility = AccessibleSuite::accessibility;

class WallpaperFileChoiceTests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AccessibleSuite::start(1280, 800); }
  static void TearDownTestSuite() { AccessibleSuite::stop(); }

  void SetUp() override {
    ASSERT_TRUE(AccessibleSuite::running());
    harness.storePreferences(R"({"wallpaperAddress":""})");
  }

  std::unique_ptr<ChildProcess> launch() const {
    auto variables = harness.x11Environment(*display, std::nullopt);
    for (auto& [name, value] : accessibility->clientEnvironment()) variables[name] = value;
    // No portal here: the chooser is GTK's own dialog, in the program.
    variables["GTK_USE_PORTAL"].assign(1, '0');
    // The chooser keeps its own settings; no dconf here.
    variables["GSETTINGS_BACKEND"] = std::string("memory");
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

TEST_F(WallpaperFileChoiceTests, ChooseOpensAFileChooserForPagesVideosAndPictures) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openWallpaperPane(*orvelle);
  ASSERT_TRUE(window);
  auto choose = window->find(ATSPI_ROLE_PUSH_BUTTON, "Choose\u2026");
  ASSERT_TRUE(choose);
  ASSERT_TRUE(choose->activate("click"));
  std::optional<AccessibleElement> chooser;
  EXPECT_TRUE(spinUntil([&] { return (chooser = findWindow(*accessibility, "Choose a Page, Video or Picture")).has_value(); }, deadline))
      << orvelle->standardError();
  // A second press while it is open opens no second chooser.
  ASSERT_TRUE(choose->activate("click"));
  EXPECT_EQ(stored("wallpaperAddress"), "\"\"");
  terminateCleanly(*orvelle);
}

// The colour of the screen's pixel at (`x`, `y`) as 0xRRGGBB, or none.
std::optional<std::uint32_t> screenPixel(const VirtualDisplay& screen, const std::string& shotPath, int x, int y) {
  if (!screen.screenshot(shotPath)) return std::nullopt;
  GObjectPtr<GdkPixbuf> shot = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(shotPath.c_str(), nullptr));
  if (!shot || x >= gdk_pixbuf_get_width(shot.get()) || y >= gdk_pixbuf_get_height(shot.get())) return std::nullopt;
  const guchar* pixel = gdk_pixbuf_read_pixels(shot.get()) + y * gdk_pixbuf_get_rowstride(shot.get()) + x * gdk_pixbuf_get_n_channels(shot.get());
  return (std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2];
}

TEST_F(WallpaperFileChoiceTests, ThePictureChosenInTheChooserIsWhatTheDisplayShows) {
  // A picture of one colour, unlike anything the built-in page draws.
  constexpr std::uint32_t colour = 0xD2641E;
  const std::string picture = harness.home().file("Pictures/orange.png");
  g_mkdir_with_parents(harness.home().file("Pictures").c_str(), 0700);
  {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 40);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, 0xD2 / 255.0, 0x64 / 255.0, 0x1E / 255.0);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    ASSERT_EQ(cairo_surface_write_to_png(surface, picture.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
  }
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  auto window = openWallpaperPane(*orvelle);
  ASSERT_TRUE(window);
  auto choose = window->find(ATSPI_ROLE_PUSH_BUTTON, "Choose\u2026");
  ASSERT_TRUE(choose && choose->activate("click"));
  std::optional<AccessibleElement> chooser;
  ASSERT_TRUE(spinUntil([&] { return (chooser = findWindow(*accessibility, "Choose a Page, Video or Picture")).has_value(); }, deadline))
      << orvelle->standardError();

  // As a person does without a mouse: Ctrl+L opens the location field, the
  // path goes in (as a screen reader's user enters it: typed key by key, the
  // field's inline completion would race the keys), and the chooser's own
  // button takes it.
  // Keys go to the chooser once it is the active window.
  ASSERT_TRUE(spinUntil([&] { return chooser->hasState(ATSPI_STATE_ACTIVE); }, deadline)) << "the chooser never became active";
  std::optional<AccessibleElement> location;
  ASSERT_TRUE(spinUntil([&] {
    if ((location = chooser->focusedElement()) && location->role() == ATSPI_ROLE_TEXT) return true;
    typeKeys(*display, {"ctrl+l"});
    return false;
  }, deadline)) << "the location field never took the focus";
  GObjectPtr<AtspiEditableText> editable = GObjectPtr<AtspiEditableText>::adopt(atspi_accessible_get_editable_text_iface(location->get()));
  ASSERT_TRUE(editable);
  ASSERT_TRUE(atspi_editable_text_set_text_contents(editable.get(), picture.c_str(), nullptr));
  EXPECT_TRUE(spinUntil([&] { return location->text() == picture; }, deadline)) << location->text();
  auto accept = chooser->find(ATSPI_ROLE_PUSH_BUTTON, "Choose");
  ASSERT_TRUE(accept);
  // The chooser looks the typed path up before it answers; a press while
  // it still reads the folder is taken as nothing, so it is pressed until the
  // chooser closes.
  EXPECT_TRUE(spinUntil([&] {
    if (!findWindow(*accessibility, "Choose a Page, Video or Picture")) return true;
    if (accept->isShowing()) accept->activate("click");
    return spinUntil([&] { return !findWindow(*accessibility, "Choose a Page, Video or Picture"); }, 5);
  }, deadline));
  EXPECT_TRUE(spinUntil([&] { return stored("wallpaperAddress") == nlohmann::json(picture).dump(); }, deadline)) << stored("wallpaperAddress");
  // The screen's corner, beside the settings window, turns the picture's colour.
  const std::string shot = harness.home().file("screen.png");
  std::optional<std::uint32_t> corner;
  EXPECT_TRUE(spinUntil([&] { return (corner = screenPixel(*display, shot, 1279, 799)) == colour; }, deadline))
      << std::hex << corner.value_or(0) << "\n" << orvelle->standardError();
  // GTK's own chooser, without a window manager, sometimes hands the Ctrl+L
  // sent through XTEST to a widget of its own it has not realized yet (about
  // one run in three here); the chooser works all the same.
  terminateCleanly(*orvelle, {.ownLinePrefix = {}, .toleratedComplaints = {"gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT"}});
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
