#pragma once

namespace orvelle {

// Whether a code point is a numeric character in the Unicode sense (it has a
// numeric value): the ASCII digits, but also "٣", "²", "½", "Ⅻ", "①" or "四".
[[nodiscard]] bool isNumericCharacter(char32_t codePoint);

}  // namespace orvelle
