#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// The address a renderer loads for a typed text, or none when the text is
// empty or not a usable http, https or file address. Bare hosts and
// host:port texts get "https://" in front; the result is otherwise the text
// as typed (trimmed), scheme case included.
std::optional<std::string> normalizedWallpaperAddress(std::string_view text);

// Replaces every "[[screenWidth]]" and then every "[[screenHeight]]" with the
// numbers' decimal digits.
std::string fillingScreenPlaceholders(std::string_view text, std::int64_t width, std::int64_t height);

// Whether the settings may accept the text: empty (the built-in page) or
// accepted by normalisation once filled for a 1920 × 1080 display.
bool isValidWallpaperAddress(std::string_view text);

}  // namespace orvelle
