/*
 * Checks Sha1::of against known digests, including empty and million-byte inputs. Also checks that
 * two update() calls split around the 64-byte block give the same digest as one pass.
 */
#include "Foundation/Sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace orvelle {
namespace {

std::string hex(const Sha1::Digest& digest) {
  std::string text;
  char pair[3];
  for (const auto byte : digest) {
    // Two lowercase hex digits per byte, and pair also holds the terminating NUL.
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

TEST(Sha1Tests, MatchesTheFipsVectors) {
  EXPECT_EQ(hex(Sha1::of("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(Sha1::of("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(Sha1::of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(hex(Sha1::of("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu")),
            "a49b2446a02c645bf419f995b67091253a04a259");
  EXPECT_EQ(hex(Sha1::of(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1Tests, PiecewiseUpdatesEqualOneUpdate) {
  const std::string text(200, 'x');
  // 55 and 56 straddle where padding plus the 8-byte length stops fitting the last block; 63 to 65
  // straddle a block edge.
  for (std::size_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 199u}) {
    Sha1 hash;
    hash.update(std::string_view(text).substr(0, split));
    hash.update(std::string_view(text).substr(split));
    EXPECT_EQ(hex(hash.finish()), hex(Sha1::of(text))) << split;
  }
}

}  // namespace
}  // namespace orvelle
