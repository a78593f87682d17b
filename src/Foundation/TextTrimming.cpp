/*
 * Trims Unicode white space from both ends of UTF-8 text. It decodes forward from the front and
 * backward from the back, and stops at the first code point that is content or is not valid UTF-8.
 */
#include "Foundation/TextTrimming.h"

#include "Foundation/Utf8.h"

namespace orvelle {

bool isWhitespaceOrNewline(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const auto codePoint = utf8::decodeNext(text, next);
    if (!codePoint || !isWhitespaceOrNewline(*codePoint)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const auto start = utf8::startOfLastCodePoint(text, end);
    // The check against begin keeps the backward scan out of the part already trimmed at the
    // front, so a text of only spaces ends up empty rather than crossed.
    if (!start || *start < begin) break;
    std::size_t position = *start;
    const auto codePoint = utf8::decodeNext(text, position);
    if (!codePoint || !isWhitespaceOrNewline(*codePoint)) break;
    end = *start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace orvelle
