/*
 * Checks a display identifier's JSON form: a single `rawValue` string member, with '/' written
 * escaped. Decoding accepts only an object whose `rawValue` is a string, ignores other members,
 * and round-trips backslashes, newlines and non-ASCII text. Equality and hashing follow the raw
 * text exactly, case included.
 */
#include "Foundation/DisplayIdentifier.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace orvelle {
namespace {

TEST(DisplayIdentifierTests, JsonIsOneRawValueMember) {
  EXPECT_EQ(DisplayIdentifier("37D8832A-2D66-02CA-B9F7-8F30A301B230").jsonText(), R"({"rawValue":"37D8832A-2D66-02CA-B9F7-8F30A301B230"})");
  EXPECT_EQ(DisplayIdentifier("a/\"b").jsonText(), R"({"rawValue":"a\/\"b"})");
}

TEST(DisplayIdentifierTests, DecodingNeedsARawValueText) {
  EXPECT_EQ(DisplayIdentifier::fromJson(R"({"rawValue":"X-1"})"), DisplayIdentifier("X-1"));
  // Extra members are skipped, and an empty raw value is still a valid identifier.
  EXPECT_EQ(DisplayIdentifier::fromJson(R"({"other":1,"rawValue":""})"), DisplayIdentifier(""));
  // Rejected inputs are a missing member, a number, null or an object as the value, a bare string
  // or array, empty or truncated text, and a stray invalid byte.
  for (const char* text : {"{}", R"({"rawValue":5})", R"({"rawValue":null})", R"({"rawValue":{"rawValue":"X"}})", R"("X")",
                           R"(["X"])", "", "{", "\xFF"}) {
    EXPECT_FALSE(DisplayIdentifier::fromJson(text)) << text;
  }
  const DisplayIdentifier identifier("D\\/\n\xC3\xA9");
  EXPECT_EQ(DisplayIdentifier::fromJson(identifier.jsonText()), identifier);
}

TEST(DisplayIdentifierTests, CaseMattersForEqualityAndHashing) {
  const DisplayIdentifier upper("ABCDEF01-0000-0000-0000-000000000000");
  const DisplayIdentifier lower("abcdef01-0000-0000-0000-000000000000");
  EXPECT_NE(upper, lower);
  EXPECT_EQ(std::hash<DisplayIdentifier>{}(upper), std::hash<std::string>{}(upper.rawValue()));
  // The copy built from the upper-case text collapses into `upper`, leaving two distinct elements.
  std::unordered_set<DisplayIdentifier> set{upper, lower, DisplayIdentifier(upper.rawValue())};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace orvelle
