/*
 * Parses JSON with nlohmann::json in two passes. The first is an event-only walk whose handler
 * counts open arrays and objects and stops once past the depth limit. Only if that walk accepts
 * the whole text does the real parse build the tree. The same handler also answers the bare depth
 * question, and a last helper narrows a parsed number to a signed 64-bit integer.
 */
#include "Foundation/JsonReader.h"

#include <cmath>
#include <limits>

namespace orvelle {

namespace {

// Walks the document without building it, only to bound its nesting depth;
// the parser itself is iterative, so this pass cannot exhaust the stack.
class DepthLimit final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DepthLimit(std::size_t maximumDepth = maximumJsonNestingDepth) : maximumDepth_(maximumDepth) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // Objects and arrays share one depth counter, so "[{" counts as two levels.
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  // Keeps the library's message and stops the walk; the caller reports it.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    errorDescription = error.what();
    (void)position;
    return false;
  }

  std::string errorDescription;
  bool tooDeep = false;

 private:
  bool enter() {
    if (++depth_ > maximumDepth_) {
      tooDeep = true;
      errorDescription = "nesting deeper than " + std::to_string(maximumDepth_) + " levels";
      return false;
    }
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t maximumDepth_;
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<nlohmann::json> parseJsonDocument(std::string_view text, std::string* errorDescription) {
  try {
    DepthLimit limit;
    // Strict mode with comments refused, so trailing text or a comment fails here; with the
    // default limit of 512, 513 nested brackets fail with the depth message instead of the
    // library's.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &limit, nlohmann::json::input_format_t::json, true, false)) {
      // An empty description falls back to "not JSON".
      if (errorDescription) *errorDescription = limit.errorDescription.empty() ? "not JSON" : limit.errorDescription;
      return std::nullopt;
    }
    auto document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
    if (document.is_discarded()) {
      if (errorDescription) *errorDescription = "not JSON";
      return std::nullopt;
    }
    return document;
  } catch (const std::exception& error) {
    if (errorDescription) *errorDescription = error.what();
    return std::nullopt;
  } catch (...) {
    if (errorDescription) *errorDescription = "unreadable JSON";
    return std::nullopt;
  }
}

bool jsonNestingIsWithin(std::string_view text, std::size_t maximumDepth) {
  try {
    DepthLimit limit(maximumDepth);
    // The walk's own result is ignored and only the depth flag decides, so a syntax error met
    // first ends the walk with the answer true.
    nlohmann::json::sax_parse(text.begin(), text.end(), &limit, nlohmann::json::input_format_t::json, true, false);
    return !limit.tooDeep;
  } catch (...) {
    return false;
  }
}

std::optional<std::int64_t> exactInt64(const nlohmann::json& value) {
  // nlohmann reports unsigned numbers as integers too, so they are kept out here and range-checked
  // below: 18446744073709551615 gives none.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // [-2^63, 2^63): every double in it converts exactly when it has no fraction.
    if (!std::isfinite(number) || number != std::trunc(number)) return std::nullopt;
    if (number < -9223372036854775808.0 || number >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

}  // namespace orvelle
