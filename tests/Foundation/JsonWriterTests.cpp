/*
 * Checks the JSON writer's pieces. Numbers print as the shortest decimal that reads back to the
 * same double, and a non-finite number leaves the writer marked failed. Strings are escaped byte
 * by byte, with ill-formed UTF-8 replaced and reported. Nested objects are written compactly.
 */
#include "Foundation/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace orvelle {
namespace {

TEST(JsonWriterTests, NumbersUseTheShortestFormSwiftPrints) {
  // Whole values print without a decimal point, and -0 keeps its sign. Exponent form starts at
  // 1e16 and below 1e-4, with a signed two-digit-minimum exponent.
  const std::vector<std::pair<double, std::string>> cases = {
      {2, "2"},
      {1, "1"},
      {1.5, "1.5"},
      {1.25, "1.25"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-1.5, "-1.5"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1234.5678, "1234.5678"},
      {100, "100"},
      {9007199254740992.0, "9007199254740992"},
      {1e16, "1e+16"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(shortestNumberText(value), expected) << expected;
}

TEST(JsonWriterTests, NonFiniteNumbersMarkTheWriterFailed) {
  for (double value : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    JsonWriter writer;
    writer.beginObject();
    writer.key("n");
    writer.number(value);
    writer.endObject();
    // The failure sticks even after the object is closed.
    EXPECT_TRUE(writer.failed());
  }
}

TEST(JsonWriterTests, StringsAreEscapedLikeFoundation) {
  std::string out;
  EXPECT_TRUE(appendJsonString(out, std::string("/\"\\\b\f\n\r\t\x0B\x1F\x20\x7F\0", 13) + "\xE2\x80\xA8\xF0\x9F\x98\x80"));
  EXPECT_EQ(out, "\"\\/\\\"\\\\\\b\\f\\n\\r\\t\\u000b\\u001f \x7F\\u0000\xE2\x80\xA8\xF0\x9F\x98\x80\"");
  out.clear();
  // The call returns false yet still writes a closed string in which each byte of an ill-formed
  // sequence becomes one replacement character: two for the first sequence, three for the second.
  EXPECT_FALSE(appendJsonString(out, "a\xC0\xAF" "b\xED\xA0\x80"));
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonWriterTests, ObjectsAreCompactWithCommasOnlyBetweenMembers) {
  JsonWriter writer;
  writer.beginObject();
  writer.key("a");
  writer.beginObject();
  writer.endObject();
  writer.key("b");
  writer.beginObject();
  writer.key("c");
  writer.integer(-1);
  writer.key("d");
  writer.boolean(false);
  writer.endObject();
  writer.key("e");
  writer.number(2);
  writer.endObject();
  // An empty object is written as {}, and a comma appears only between members, never after the
  // last one.
  EXPECT_EQ(writer.text(), R"({"a":{},"b":{"c":-1,"d":false},"e":2})");
  EXPECT_FALSE(writer.failed());
}

}  // namespace
}  // namespace orvelle
