#pragma once

namespace orvelle {

// The application's identifier: its bus name, desktop entry and icon name, and
// the name of its folders under the XDG base directories.
inline constexpr const char* applicationIdentifier = "tech.brackwell.Orvelle";

}  // namespace orvelle
