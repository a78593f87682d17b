/*
 * Decodes, checks and encodes UTF-8 one code point at a time. decodeNext is the only decoder.
 * startOfLastCodePoint steps back over continuation bytes and then confirms with decodeNext, and
 * isValid runs decodeNext until the end of the text.
 */
#include "Foundation/Utf8.h"

namespace orvelle::utf8 {

std::optional<char32_t> decodeNext(std::string_view text, std::size_t& position) {
  const auto byteAt = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  // The caller must pass a position inside text, because byteAt does no bounds check.
  const unsigned char lead = byteAt(position);
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++position;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    ++position;
    return std::nullopt;
  }
  // A lead byte with too few bytes left after it is rejected, for example a three-byte lead with
  // only one byte following.
  if (text.size() - position < length) {
    ++position;
    return std::nullopt;
  }
  for (std::size_t index = 1; index < length; ++index) {
    const unsigned char next = byteAt(position + index);
    if ((next & 0xC0) != 0x80) {
      // Every failure moves on by exactly one byte, so a caller that scans on resumes at the next
      // byte, which may start a valid code point.
      ++position;
      return std::nullopt;
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Overlong forms decode below the length's minimum. For example, E0 80 80 gives 0, which is
  // under 0x800.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    ++position;
    return std::nullopt;
  }
  position += length;
  return codePoint;
}

std::optional<std::size_t> startOfLastCodePoint(std::string_view text, std::size_t end) {
  if (end == 0 || end > text.size()) return std::nullopt;
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t position = start;
  // Decoding within text[0, end) cannot read past end, and the sequence must finish exactly at
  // end. Otherwise, as with a lone continuation byte, no start is returned.
  if (!decodeNext(text.substr(0, end), position) || position != end) return std::nullopt;
  return start;
}

bool isValid(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size()) {
    if (!decodeNext(text, position)) return false;
  }
  return true;
}

// The byte count is chosen from the value. For example, U+00E9 becomes 0xC0|3 and 0x80|0x29, that
// is C3 A9.
void appendCodePoint(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace orvelle::utf8
