#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// Writes compact JSON in the exact form of Foundation's JSON writer with
// default settings: no white space, members in the order written, "/" as
// "\/", control characters escaped, other characters as raw UTF-8, whole
// numbers without a fraction. The preferences and the page environment are
// both written with it, so the stored and delivered texts agree byte for byte.
class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  void string(std::string_view text);
  void integer(std::int64_t value);
  // Shortest text that reads back as the same double. A value that is not
  // finite cannot be written: it marks the writer as failed.
  void number(double value);
  void boolean(bool value);

  // True once a text was not valid UTF-8 (written with U+FFFD in place of the
  // bad bytes) or a number was not finite.
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] const std::string& text() const { return out_; }

 private:
  void separate();

  std::string out_;
  std::vector<bool> firstInObject_;
  bool afterKey_ = false;
  bool failed_ = false;
};

// `text` as a JSON string literal, quotes included. Returns false when the
// text was not valid UTF-8.
bool appendJsonString(std::string& out, std::string_view text);

// The shortest round-trip digits, formatted as Swift prints a Double, with a
// trailing ".0" dropped: 2, 1.5, 0.1, 0.0001, 1e-05, 1e+16.
// Only for finite values.
std::string shortestNumberText(double value);

}  // namespace orvelle
