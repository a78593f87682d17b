#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Preferences/MediaFit.h"

namespace orvelle {

// The address a renderer loads for a typed text, or none when the text is
// empty or not a usable http, https or file address. Bare hosts and
// host:port texts get "https://" in front; an absolute path ("/…", "~/…")
// becomes its file address; a file address naming a folder becomes the
// address of the folder's "index.html" (none when it has none). The result is
// otherwise the text as typed (trimmed), scheme case included.
std::optional<std::string> normalizedWallpaperAddress(std::string_view text);

// What a local file shows as: a page, or a video or picture for the built-in viewer.
enum class LocalWallpaperKind { page, video, picture };

// By the file name's extension (any case); none for other addresses and for
// files that are neither pages nor media the engine plays or shows.
std::optional<LocalWallpaperKind> localWallpaperKind(std::string_view address);

// What a renderer loads for a normalised address: a video or picture becomes
// the built-in viewer (at `mediaViewerAddress`) showing it with `fit`; any
// other address, or every address when there is no viewer, stays as it is.
std::string wallpaperAddressToLoad(const std::string& normalizedAddress, const std::optional<std::string>& mediaViewerAddress,
                                   MediaFit fit);

// Replaces every "[[screenWidth]]" and then every "[[screenHeight]]" with the
// numbers' decimal digits.
std::string fillingScreenPlaceholders(std::string_view text, std::int64_t width, std::int64_t height);

// Whether the settings may accept the text: empty (the built-in page) or
// accepted by normalisation once filled for a 1920 × 1080 display.
bool isValidWallpaperAddress(std::string_view text);

}  // namespace orvelle
