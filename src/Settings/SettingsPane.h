#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// The settings window's three panes, in tab order.
enum class SettingsPane { general, wallpaper, about };

inline constexpr std::array<SettingsPane, 3> allSettingsPanes{SettingsPane::general, SettingsPane::wallpaper, SettingsPane::about};

std::string_view rawValue(SettingsPane pane);
// Only the exact raw values make a pane.
std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view raw);
std::string_view tabTitle(SettingsPane pane);
// The symbol's original name ("gearshape").
std::string_view tabSymbol(SettingsPane pane);
// The freedesktop icon shown for the tab's symbol.
std::string_view tabIconName(SettingsPane pane);
// "Orvelle Settings — Wallpaper".
std::string settingsWindowTitle(SettingsPane pane);

}  // namespace orvelle
