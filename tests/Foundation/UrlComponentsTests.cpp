/*
 * Tests UrlComponents::parse, which splits text into its parts as written, keeping case and
 * percent escapes, and text(), which rebuilds the input. Characters outside the grammar make parse
 * fail. Also covers decodedHost() and the IPv4 and IPv6 address checks.
 */
#include "Foundation/UrlComponents.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelle {
namespace {

TEST(UrlComponentsTests, SplitsEveryComponent) {
  const auto components = UrlComponents::parse("HTTPS://us%20er:pw@Example.COM:8080/a/b;c?x=1&y=/?#top/?");
  ASSERT_TRUE(components);
  EXPECT_EQ(components->scheme, "HTTPS");
  EXPECT_EQ(components->userinfo, "us%20er:pw");
  EXPECT_EQ(components->host, "Example.COM");
  EXPECT_EQ(components->port, "8080");
  EXPECT_EQ(components->path, "/a/b;c");
  // The first '?' starts the query and the first '#' the fragment; later '?' and '/' stay inside
  // those parts.
  EXPECT_EQ(components->query, "x=1&y=/?");
  EXPECT_EQ(components->fragment, "top/?");
  EXPECT_EQ(components->text(), "HTTPS://us%20er:pw@Example.COM:8080/a/b;c?x=1&y=/?#top/?");
}

TEST(UrlComponentsTests, TellsAnEmptyAuthorityFromNone) {
  const auto empty = UrlComponents::parse("file:///tmp/x");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->host, "");
  EXPECT_EQ(empty->path, "/tmp/x");
  const auto none = UrlComponents::parse("file:/tmp/x");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->host);
  EXPECT_EQ(none->text(), "file:/tmp/x");
  const auto relative = UrlComponents::parse("a/b:c");
  ASSERT_TRUE(relative);
  // A '/' comes before the ':', so "a" is no scheme and the whole text is path.
  EXPECT_FALSE(relative->scheme);
  EXPECT_EQ(relative->path, "a/b:c");
  EXPECT_EQ(UrlComponents::parse("")->path, "");
}

TEST(UrlComponentsTests, KeepsIpLiteralsWithoutBrackets) {
  const auto components = UrlComponents::parse("http://[fe80::1:2]:80");
  ASSERT_TRUE(components);
  // host loses the brackets; hostIsIpLiteral records them and text() puts them back.
  EXPECT_EQ(components->host, "fe80::1:2");
  EXPECT_TRUE(components->hostIsIpLiteral);
  EXPECT_EQ(components->port, "80");
  EXPECT_EQ(components->text(), "http://[fe80::1:2]:80");
  EXPECT_TRUE(UrlComponents::parse("http://[v1f.a:b]/"));
}

TEST(UrlComponentsTests, RefusesCharactersTheGrammarDoesNotAllow) {
  for (const char* text : {"http://exa mple.com", "http://example.com/\x01", "http://example.com/%", "http://example.com/%4",
                           "http://example.com/%g0", "http://ex<ample.com", "http://example.com/\"", "http://example.com/{",
                           "http://example.com/a#b#c", "http://[::1]x", "http://[::1", "http://h:8o", "1a:b", ":x",
                           "http://example.com/\xC3\xA9", "a b:c", "http://a@b@c", "http://exa]mple.com", "x\\y"}) {
    // Each case fails as a whole, for example for a bare space, a control byte, a broken escape, a
    // second '#' or '@', stray brackets, a bad port, a non-ASCII byte, or a scheme that is empty
    // or starts with a digit.
    EXPECT_FALSE(UrlComponents::parse(text)) << text;
  }
}

TEST(UrlComponentsTests, DecodesThePercentEscapesOfTheHost) {
  EXPECT_EQ(UrlComponents::parse("http://a%2Eb")->decodedHost(), "a.b");
  // Decoding %FF gives no host, and a mailto address has no host to decode.
  EXPECT_FALSE(UrlComponents::parse("http://a%FFb")->decodedHost());
  EXPECT_FALSE(UrlComponents::parse("mailto:x@y")->decodedHost());
}

TEST(UrlComponentsTests, RecognisesIpAddresses) {
  for (const char* text : {"0.0.0.0", "255.255.255.255", "192.168.1.20"}) EXPECT_TRUE(isIPv4Address(text)) << text;
  // Leading zeros, empty or extra parts, a trailing dot and values over 255 are refused.
  for (const char* text : {"256.1.1.1", "1.1.1", "1.1.1.1.1", "01.1.1.1", "1..1.1", "", "a.b.c.d", "1.1.1.1."}) {
    EXPECT_FALSE(isIPv4Address(text)) << text;
  }
  for (const char* text : {"::", "::1", "1::", "1:2:3:4:5:6:7:8", "1::8", "::ffff:1.2.3.4", "1:2:3:4:5:6:1.2.3.4",
                           "abcd:EF01::", "1:2:3:4:5:6:7::"}) {
    EXPECT_TRUE(isIPv6Address(text)) << text;
  }
  // '::' may appear only once, and an IPv4 tail counts as two groups, so seven groups plus one is
  // too many.
  for (const char* text : {"", ":", ":::", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1::2::3", "12345::", "1:2:3:4:5:6:7:8::",
                           "::1.2.3", "1.2.3.4::", "g::", "1:", ":1", "1:2:3:4:5:6:7:1.2.3.4"}) {
    EXPECT_FALSE(isIPv6Address(text)) << text;
  }
}

}  // namespace
}  // namespace orvelle
