#pragma once

#include <string_view>

namespace orvelle {

// Unicode white space and line breaks: tab, line feed through carriage
// return, U+0085, and the space, line and paragraph separators (Zs, Zl, Zp).
[[nodiscard]] bool isWhitespaceOrNewline(char32_t codePoint);

// `text` without white space and line breaks at either end. Bytes that are not
// valid UTF-8 count as content and are kept.
[[nodiscard]] std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

}  // namespace orvelle
