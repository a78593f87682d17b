// Feeds arbitrary bytes to the wallpaper address rules and the URL parser
// beneath them, checking the properties every accepted address must have.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Foundation/TextTrimming.h"
#include "Foundation/UrlComponents.h"
#include "Preferences/WallpaperAddressRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The trimmed text must be a view into the input, so its start and end must lie within the
  // input's bytes.
  const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
  if (trimmed.data() < text.data() || trimmed.data() + trimmed.size() > text.data() + text.size()) __builtin_trap();
  // Trimming text that is already trimmed must change nothing.
  if (trimmingWhitespaceAndNewlines(trimmed) != trimmed) __builtin_trap();

  if (const auto components = UrlComponents::parse(text)) {
    // A parsed address keeps its text exactly as given; decodedHost is called only so that it runs
    // over every parsed input.
    if (components->text() != text) __builtin_trap();
    (void)components->decodedHost();
  }

  if (const auto normalized = normalizedWallpaperAddress(text)) {
    for (const char c : *normalized) {
      // Every accepted address may hold only printable ASCII: no space, no control byte, nothing
      // from 0x7F up.
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) __builtin_trap();
    }
    // Normalizing must be idempotent.
    if (normalizedWallpaperAddress(*normalized) != normalized) __builtin_trap();
    // A normalized address must also be valid, except one that still holds a screen placeholder.
    if (!isValidWallpaperAddress(*normalized) && normalized->find("[[screen") == std::string::npos) __builtin_trap();
  }

  const auto width = static_cast<std::int64_t>(size);
  // The width is the input's size and the height is its negation, so the fill sees zero, positive
  // and negative numbers; afterwards neither placeholder may remain.
  const std::string filled = fillingScreenPlaceholders(text, width, -width);
  if (filled.find("[[screenWidth]]") != std::string::npos || filled.find("[[screenHeight]]") != std::string::npos) __builtin_trap();

  (void)isValidWallpaperAddress(text);
  return 0;
}
