#pragma once

namespace orvelle {

// The application's identifier: its bus name, desktop entry and icon name, and
// the name of its folders under the XDG base directories.
inline constexpr const char* applicationIdentifier = "tech.brackwell.Orvelle";
// Where the application's D-Bus objects live (GApplication derives the same
// path from the identifier), and the interface scripts control it through.
inline constexpr const char* applicationObjectPath = "/tech/brackwell/Orvelle";
inline constexpr const char* controlInterfaceName = "tech.brackwell.Orvelle.Control";

}  // namespace orvelle
