#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvelle {

// Deeper documents are refused, as Foundation's reader refuses them; it also
// keeps every later walk over the tree shallow.
inline constexpr std::size_t maximumJsonNestingDepth = 512;

// Parses one strict JSON document (UTF-8, no comments, nothing after it).
// None for anything else, including nesting deeper than the limit; never throws.
// `errorDescription`, when given, says why it failed.
std::optional<nlohmann::json> parseJsonDocument(std::string_view text, std::string* errorDescription = nullptr);

// Whether `text` nests arrays and objects no deeper than `maximumDepth`,
// walked without building the document and without recursion. Text that is
// not JSON fails here only when it nests too deep before its first error.
bool jsonNestingIsWithin(std::string_view text, std::size_t maximumDepth = maximumJsonNestingDepth);

// A JSON number as a signed 64-bit integer, as Foundation's decoder reads one:
// integers in range, and floating-point numbers with no fraction in range
// (5.0 is 5); none for a fraction, an out-of-range value or a non-number.
std::optional<std::int64_t> exactInt64(const nlohmann::json& value);

}  // namespace orvelle
