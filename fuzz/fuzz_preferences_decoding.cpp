// Decodes arbitrary bytes as stored preferences (and as the other JSON
// records), and checks that whatever decodes survives encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Foundation/DisplayIdentifier.h"
#include "Foundation/Utf8.h"
#include "Preferences/WallpaperPreferences.h"
#include "Web/WallpaperEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Preferences that decode must encode to valid UTF-8 and decode again to an equal value.
  // Encoding that value once more must give the same bytes, so the encoded text is stable after
  // one pass.
  if (const auto preferences = WallpaperPreferences::fromJson(text)) {
    const std::string encoded = preferences->jsonText();
    if (!utf8::isValid(encoded)) __builtin_trap();
    const auto again = WallpaperPreferences::fromJson(encoded);
    if (!again || !(*again == *preferences)) __builtin_trap();
    if (again->jsonText() != encoded) __builtin_trap();
  }

  // An environment only has to decode again to an equal value; its text may differ from the input.
  if (const auto environment = WallpaperEnvironment::fromJson(text)) {
    const std::string encoded = environment->jsonText();
    const auto again = WallpaperEnvironment::fromJson(encoded);
    if (!again || !(*again == *environment)) __builtin_trap();
  }

  // An identifier is checked in the same way, through its own encoded text.
  if (const auto identifier = DisplayIdentifier::fromJson(text)) {
    const auto again = DisplayIdentifier::fromJson(identifier->jsonText());
    if (!again || !(*again == *identifier)) __builtin_trap();
  }
  return 0;
}
