/*
 * Gives each settings pane a stable raw string, a translated tab title, a symbol name and, through
 * that symbol, a freedesktop icon, plus the window title built from the tab title. Parsing tries
 * each pane's raw value in turn, so rawValue and settingsPaneFromRawValue round-trip for all three
 * panes.
 */
#include "Settings/SettingsPane.h"

#include "Foundation/Translation.h"
#include "Settings/SymbolIconNames.h"

namespace orvelle {

std::string_view rawValue(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general: return "general";
    case SettingsPane::wallpaper: return "wallpaper";
    case SettingsPane::about: return "about";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view raw) {
  for (SettingsPane pane : allSettingsPanes) {
    // The match is exact and case-sensitive, so "Wallpaper" gives nullopt.
    if (rawValue(pane) == raw) return pane;
  }
  return std::nullopt;
}

std::string_view tabTitle(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general: return _("General");
    case SettingsPane::wallpaper: return _("Wallpaper");
    case SettingsPane::about: return _("About");
  }
  return "";
}

std::string_view tabSymbol(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general: return "gearshape";
    case SettingsPane::wallpaper: return "photo.on.rectangle";
    case SettingsPane::about: return "info.circle";
  }
  return "";
}

// The symbols of all three panes are in the lookup table, so a pane never gets the missing-image
// icon.
std::string_view tabIconName(SettingsPane pane) { return freedesktopIconName(tabSymbol(pane)); }

// withValues puts the translated tab title in place of %s in the translated pattern.
std::string settingsWindowTitle(SettingsPane pane) { return withValues(_("Orvelle Settings \u2014 %s"), {std::string(tabTitle(pane))}); }

}  // namespace orvelle
