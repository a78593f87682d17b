// The icons as a panel draws them: looked up by name through GTK's icon theme
// in the folder the program hands the tray host, rendered at panel sizes and
// laid over light and dark panels.

#include "App/Linux/ApplicationIcons.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Foundation/ApplicationIdentifier.h"
#include "Platform/GLibHandles.h"

namespace orvelle {
namespace {

struct Colour {
  double red, green, blue;  // 0…1
};

Colour parse(const char* text) {
  GdkRGBA rgba;
  gdk_rgba_parse(&rgba, text);
  return {rgba.red, rgba.green, rgba.blue};
}

// WCAG relative luminance and contrast ratio.
double luminance(Colour colour) {
  auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.red) + 0.7152 * channel(colour.green) + 0.0722 * channel(colour.blue);
}
double contrast(Colour a, Colour b) {
  const double lighter = std::max(luminance(a), luminance(b));
  const double darker = std::min(luminance(a), luminance(b));
  return (lighter + 0.05) / (darker + 0.05);
}

// What the icon looks like laid over `background`: how much of its square it
// covers, and the contrast of its covered pixels with the background (the
// median, so a few anti-aliased edge pixels do not decide).
struct Appearance {
  double coverage = 0;
  double medianContrast = 0;
};

Appearance appearanceOver(GdkPixbuf* icon, Colour background) {
  const int width = gdk_pixbuf_get_width(icon);
  const int height = gdk_pixbuf_get_height(icon);
  const int channels = gdk_pixbuf_get_n_channels(icon);
  const int stride = gdk_pixbuf_get_rowstride(icon);
  const guchar* pixels = gdk_pixbuf_read_pixels(icon);
  std::vector<double> contrasts;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* pixel = pixels + y * stride + x * channels;
      const double alpha = channels == 4 ? pixel[3] / 255.0 : 1.0;
      if (alpha < 0.5) continue;
      const Colour shown{alpha * pixel[0] / 255.0 + (1 - alpha) * background.red,
                         alpha * pixel[1] / 255.0 + (1 - alpha) * background.green,
                         alpha * pixel[2] / 255.0 + (1 - alpha) * background.blue};
      contrasts.push_back(contrast(shown, background));
    }
  }
  Appearance appearance;
  appearance.coverage = static_cast<double>(contrasts.size()) / (width * height);
  if (!contrasts.empty()) {
    std::nth_element(contrasts.begin(), contrasts.begin() + contrasts.size() / 2, contrasts.end());
    appearance.medianContrast = contrasts[contrasts.size() / 2];
  }
  return appearance;
}

class ApplicationIconsTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // The build tree's icons, found as the program finds them.
    GCharPtr programFolder(g_path_get_dirname(ORVELLE_BINARY));
    GCharPtr buildIcons(g_build_filename(programFolder.get(), "icons", nullptr));
    const auto folder = findIconThemeFolder({buildIcons.get()});
    ASSERT_TRUE(folder.has_value()) << "no icons in " << buildIcons.get();
    // A theme of its own, searching only that folder and the system's theme
    // description, as a tray host given the folder does.
    theme_ = GObjectPtr<GtkIconTheme>::adopt(gtk_icon_theme_new());
    const gchar* path[] = {folder->c_str(), "/usr/share/icons"};
    gtk_icon_theme_set_search_path(theme_.get(), path, 2);
    gtk_icon_theme_set_custom_theme(theme_.get(), "hicolor");
  }

  GObjectPtr<GtkIconTheme> theme_;
};

// A light panel draws symbolic icons in its dark text colour, a dark panel in
// its light one.
struct Panel {
  const char* name;
  const char* foreground;
  const char* background;
};
constexpr Panel panels[] = {
    {"white panel", "#2e3436", "#ffffff"},
    {"light Adwaita panel", "#2e3436", "#f6f5f4"},
    {"dark Adwaita panel", "#eeeeec", "#353535"},
    {"black GNOME top bar", "#ffffff", "#000000"},
};

TEST_F(ApplicationIconsTests, TheTrayIconIsSymbolicAndStandsOutOnLightAndDarkPanels) {
  for (const Panel& panel : panels) {
    for (const int size : {16, 22, 24, 32}) {
      SCOPED_TRACE(std::string(panel.name) + " at " + std::to_string(size) + " px");
      GObjectPtr<GtkIconInfo> info = GObjectPtr<GtkIconInfo>::adopt(
          gtk_icon_theme_lookup_icon(theme_.get(), trayIconName, size, GTK_ICON_LOOKUP_FORCE_SIZE));
      ASSERT_TRUE(info) << trayIconName << " not found";
      GdkRGBA foreground;
      gdk_rgba_parse(&foreground, panel.foreground);
      gboolean recoloured = FALSE;
      GErrorOut error;
      GObjectPtr<GdkPixbuf> icon = GObjectPtr<GdkPixbuf>::adopt(
          gtk_icon_info_load_symbolic(info.get(), &foreground, nullptr, nullptr, nullptr, &recoloured, error.out()));
      ASSERT_TRUE(icon) << error.message();
      EXPECT_TRUE(recoloured) << "the panel cannot recolour it";
      EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), size);
      const Appearance appearance = appearanceOver(icon.get(), parse(panel.background));
      // A shape one can make out: neither a speck nor a filled square.
      EXPECT_GT(appearance.coverage, 0.2);
      EXPECT_LT(appearance.coverage, 0.8);
      // Text contrast (WCAG AA), more than the 3:1 asked of graphics.
      EXPECT_GE(appearance.medianContrast, 4.5);
    }
  }
}

TEST_F(ApplicationIconsTests, TheApplicationIconStandsOutOnLightAndDarkBackgrounds) {
  for (const char* background : {"#ffffff", "#f6f5f4", "#353535", "#000000"}) {
    for (const int size : {16, 32, 48, 128}) {
      SCOPED_TRACE(std::string(background) + " at " + std::to_string(size) + " px");
      GErrorOut error;
      GObjectPtr<GdkPixbuf> icon = GObjectPtr<GdkPixbuf>::adopt(
          gtk_icon_theme_load_icon(theme_.get(), applicationIdentifier, size, GTK_ICON_LOOKUP_FORCE_SIZE, error.out()));
      ASSERT_TRUE(icon) << error.message();
      const Appearance appearance = appearanceOver(icon.get(), parse(background));
      EXPECT_GT(appearance.coverage, 0.5);
      // A full-colour icon: most of it at least the 3:1 asked of graphics.
      EXPECT_GE(appearance.medianContrast, 3.0);
    }
  }
}

}  // namespace
}  // namespace orvelle
