/*
 * Serialises JSON into one string, and each value call first runs the separator step, which adds a
 * comma unless the value opens its container or follows a key. A stack holds a first-item flag for
 * each open object or array. Bad UTF-8 and non-finite numbers still write a placeholder but mark
 * the writer failed.
 */
#include "Foundation/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "Foundation/Utf8.h"

namespace orvelle {

namespace {

const char* const hexDigits = "0123456789abcdef";

}  // namespace

bool appendJsonString(std::string& out, std::string_view text) {
  bool valid = true;
  out += '"';
  std::size_t position = 0;
  while (position < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[position]);
    // Non-ASCII bytes are copied whole when they begin a valid UTF-8 sequence; anything else
    // becomes the three bytes of U+FFFD and marks the text invalid.
    if (byte >= 0x80) {
      const std::size_t start = position;
      if (utf8::decodeNext(text, position)) {
        out.append(text.substr(start, position - start));
      } else {
        valid = false;
        out += "\xEF\xBF\xBD";
      }
      continue;
    }
    ++position;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hexDigits[byte >> 4];
          out += hexDigits[byte & 0x0F];
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
  return valid;
}

std::string shortestNumberText(double value) {
  // Zero, including its negative form, is answered directly: 0 gives "0" and -0 gives "-0".
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const bool negative = scientific.front() == '-';
  const std::size_t ePosition = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(negative ? 1 : 0, ePosition - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(scientific.substr(ePosition + 1)).c_str());
  // Swift writes value = 0.digits × 10^decimalExponent in decimal notation
  // unless decimalExponent < -3 or the magnitude exceeds 2^53.
  const int decimalExponent = exponent + 1;
  std::string text = negative ? "-" : "";
  // 1e-05 has decimalExponent -4 and 1e16 exceeds 2^53, so both take this form, with at least two
  // exponent digits.
  if (decimalExponent < -3 || std::fabs(value) > 9007199254740992.0) {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
    return text;
  }
  if (decimalExponent <= 0) {
    // For 0.0001 the digits are "1" and decimalExponent is -3, giving "0." plus three zeros plus
    // "1".
    text += "0." + std::string(static_cast<std::size_t>(-decimalExponent), '0') + digits;
  } else if (digits.size() <= static_cast<std::size_t>(decimalExponent)) {
    text += digits + std::string(static_cast<std::size_t>(decimalExponent) - digits.size(), '0');
  } else {
    text += digits.substr(0, static_cast<std::size_t>(decimalExponent)) + "." +
            digits.substr(static_cast<std::size_t>(decimalExponent));
  }
  return text;
}

void JsonWriter::separate() {
  // A value right after its key takes no comma; the flag is cleared so that the next member gets
  // one.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // At top level the stack is empty, so no comma is ever written.
  if (!firstInObject_.empty()) {
    if (!firstInObject_.back()) out_ += ',';
    firstInObject_.back() = false;
  }
}

void JsonWriter::beginObject() {
  separate();
  out_ += '{';
  firstInObject_.push_back(true);
}

void JsonWriter::endObject() {
  out_ += '}';
  if (!firstInObject_.empty()) firstInObject_.pop_back();
}

void JsonWriter::beginArray() {
  separate();
  out_ += '[';
  firstInObject_.push_back(true);
}

void JsonWriter::endArray() {
  out_ += ']';
  if (!firstInObject_.empty()) firstInObject_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  separate();
  if (!appendJsonString(out_, name)) failed_ = true;
  out_ += ':';
  // Set so the following value call skips the comma.
  afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
  separate();
  if (!appendJsonString(out_, text)) failed_ = true;
}

void JsonWriter::integer(std::int64_t value) {
  separate();
  out_ += std::to_string(value);
}

void JsonWriter::number(double value) {
  separate();
  if (!std::isfinite(value)) {
    failed_ = true;
    // null keeps the output well-formed JSON, but failed() now reports true.
    out_ += "null";
    return;
  }
  out_ += shortestNumberText(value);
}

void JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
}

}  // namespace orvelle
