#include "Foundation/TextTrimming.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelle {
namespace {

TEST(TextTrimmingTests, TrimsUnicodeWhiteSpaceAndLineBreaksAtBothEnds) {
  EXPECT_EQ(trimmingWhitespaceAndNewlines(" \t\n\v\f\r x y \r\n"), "x y");
  // U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+0085.
  const std::string blanks = "\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80\xC2\x85";
  EXPECT_EQ(trimmingWhitespaceAndNewlines(blanks + "\xC3\xA9" + blanks), "\xC3\xA9");
  EXPECT_EQ(trimmingWhitespaceAndNewlines(blanks), "");
  EXPECT_EQ(trimmingWhitespaceAndNewlines(""), "");
  // Not white space: zero-width space, byte order mark, U+180E.
  EXPECT_EQ(trimmingWhitespaceAndNewlines("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");
  EXPECT_EQ(trimmingWhitespaceAndNewlines("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");
  EXPECT_EQ(trimmingWhitespaceAndNewlines("\xE1\xA0\x8E"), "\xE1\xA0\x8E");
}

TEST(TextTrimmingTests, KeepsBytesThatAreNotUtf8) {
  EXPECT_EQ(trimmingWhitespaceAndNewlines(" \xFF "), "\xFF");
  EXPECT_EQ(trimmingWhitespaceAndNewlines(" \xA0 "), "\xA0");          // a bare continuation byte
  EXPECT_EQ(trimmingWhitespaceAndNewlines(" \xE2\x80 "), "\xE2\x80");  // a cut-off sequence
  EXPECT_EQ(trimmingWhitespaceAndNewlines("\xC0\xA0"), "\xC0\xA0");    // an overlong space
  EXPECT_EQ(trimmingWhitespaceAndNewlines("\x80\x80\x80\x80\xC2\xA0"), "\x80\x80\x80\x80");
}

}  // namespace
}  // namespace orvelle
