#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle::utf8 {

// Decodes the code point starting at `position` and moves `position` past it.
// Overlong forms, surrogates and values above U+10FFFF are invalid: then none
// is returned and `position` moves on by one byte.
std::optional<char32_t> decodeNext(std::string_view text, std::size_t& position);

// Where the code point that ends at `end` starts, if the bytes before `end`
// form one valid code point.
std::optional<std::size_t> startOfLastCodePoint(std::string_view text, std::size_t end);

[[nodiscard]] bool isValid(std::string_view text);

void appendCodePoint(std::string& out, char32_t codePoint);

}  // namespace orvelle::utf8
