/*
 * Checks the three pane values of the settings window: which raw strings map to a pane, the title
 * each pane gives the window, and the icon name each tab shows, including the fallback for an
 * unknown symbol name.
 */
#include "Settings/SettingsPane.h"

#include "Settings/SymbolIconNames.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

TEST(SettingsPaneTests, OnlyTheExactRawValuesMakePanes) {
  EXPECT_EQ(settingsPaneFromRawValue("general"), SettingsPane::general);
  EXPECT_EQ(settingsPaneFromRawValue("wallpaper"), SettingsPane::wallpaper);
  EXPECT_EQ(settingsPaneFromRawValue("about"), SettingsPane::about);
  // Matching is exact: a capital letter, an empty string, an extra letter or a trailing blank each
  // yield no pane.
  for (const char* other : {"General", "", "abouts", "wallpaper "}) EXPECT_EQ(settingsPaneFromRawValue(other), std::nullopt) << other;
}

TEST(SettingsPaneTests, WindowTitleNamesTheSelectedPaneAfterAnEmDash) {
  EXPECT_EQ(settingsWindowTitle(SettingsPane::wallpaper), "Orvelle Settings \u2014 Wallpaper");
  EXPECT_EQ(settingsWindowTitle(SettingsPane::about), "Orvelle Settings \u2014 About");
  EXPECT_EQ(settingsWindowTitle(SettingsPane::general), "Orvelle Settings \u2014 General");
}

TEST(SettingsPaneTests, EachTabShowsASymbolicFreedesktopIconForItsSymbol) {
  EXPECT_EQ(tabIconName(SettingsPane::general), "emblem-system-symbolic");
  EXPECT_EQ(tabIconName(SettingsPane::wallpaper), "preferences-desktop-wallpaper-symbolic");
  EXPECT_EQ(tabIconName(SettingsPane::about), "help-about-symbolic");
  EXPECT_EQ(freedesktopIconName("exclamationmark.triangle"), "dialog-warning-symbolic");
  // A symbol with no known mapping falls back to the generic missing-image icon rather than to an
  // empty name.
  EXPECT_EQ(freedesktopIconName("no.such.symbol"), "image-missing");
}

}  // namespace
}  // namespace orvelle
