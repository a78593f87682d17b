/*
 * Checks that local paths become file addresses and back again, that addresses which are not local
 * files or are malformed give no path, and which paths count as inside the still-frames folder.
 * Each round-trip row requires the path to encode to exactly its address and that address to
 * decode to the same path.
 */
#include "Foundation/FileAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SystemWallpaper/StillFramesFolder.h"

namespace orvelle {
namespace {

// One round-trip row: a label, a local path and the exact address it must encode to.
struct RoundTripCase {
  const char* name;
  std::string path;
  std::string address;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class FileAddressRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FileAddressRoundTrip, PathBecomesAnAddressAndBack) {
  EXPECT_EQ(fileAddressForPath(GetParam().path), GetParam().address);
  EXPECT_EQ(localPathOfAddress(GetParam().address), GetParam().path);
}

// The rows fix which characters are escaped. Space, percent, hash and question mark become percent
// escapes, and non-ASCII bytes are escaped one byte at a time in upper-case hex. The
// sub-delimiters + , ; = @ : stay literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileAddressRoundTrip,
    ::testing::Values(RoundTripCase{"Plain", "/usr/share/backgrounds/a.jpg", "file:///usr/share/backgrounds/a.jpg"},
                      RoundTripCase{"Space", "/home/u/My Photo.png", "file:///home/u/My%20Photo.png"},
                      RoundTripCase{"HashAndPercent", "/p/50%#1.jpg", "file:///p/50%25%231.jpg"},
                      RoundTripCase{"QuestionMark", "/p/what?.jpg", "file:///p/what%3F.jpg"},
                      RoundTripCase{"NonAscii", "/p/\xC3\xA9t\xC3\xA9.jpg", "file:///p/%C3%A9t%C3%A9.jpg"},
                      RoundTripCase{"SubDelimitersStay", "/p/a+b,c;d=e@f:g.jpg", "file:///p/a+b,c;d=e@f:g.jpg"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// One decoding row: the address given and the path expected, or none when the address must be
// refused.
struct AddressCase {
  const char* name;
  std::string address;
  std::optional<std::string> path;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class LocalPathOfAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(LocalPathOfAddress, OnlyLocalFileAddressesGiveAPath) {
  EXPECT_EQ(localPathOfAddress(GetParam().address), GetParam().path);
}

// A localhost host and an upper-case scheme are accepted. A different host, another scheme, a bare
// path, an unescaped space, an escape that decodes to a NUL byte and an escape with only one hex
// digit all give none.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalPathOfAddress,
    ::testing::Values(AddressCase{"Localhost", "file://localhost/a.jpg", "/a.jpg"},
                      AddressCase{"UpperCaseScheme", "FILE:///a.jpg", "/a.jpg"},
                      AddressCase{"RemoteHost", "file://server/a.jpg", std::nullopt},
                      AddressCase{"Web", "https://example.invalid/a.jpg", std::nullopt},
                      AddressCase{"BarePath", "/a.jpg", std::nullopt},
                      AddressCase{"Empty", "", std::nullopt},
                      AddressCase{"RawSpace", "file:///a b.jpg", std::nullopt},
                      AddressCase{"EscapedNul", "file:///a%00.jpg", std::nullopt},
                      AddressCase{"BrokenEscape", "file:///a%2.jpg", std::nullopt}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// The folder lies at a fixed place under the given data directory. contains compares normalised
// paths, so doubled slashes and "." still count as inside. A sibling with a longer name, a ".."
// that leaves the folder, and the folder itself do not count. A folder made without a data
// directory contains nothing.
TEST(StillFramesFolder, ContainsOnlyWhatLiesInsideIt) {
  const StillFramesFolder folder(std::filesystem::path("/data"));
  ASSERT_EQ(folder.location(), std::filesystem::path("/data/tech.brackwell.Orvelle/StillFrames"));
  EXPECT_TRUE(folder.contains("/data/tech.brackwell.Orvelle/StillFrames/A-1.png"));
  EXPECT_TRUE(folder.contains("/data//tech.brackwell.Orvelle/./StillFrames/A-1.png"));
  EXPECT_FALSE(folder.contains("/data/tech.brackwell.Orvelle/StillFrames2/A-1.png"));
  EXPECT_FALSE(folder.contains("/data/tech.brackwell.Orvelle/StillFrames/../A-1.png"));
  EXPECT_FALSE(folder.contains("/data/tech.brackwell.Orvelle/StillFrames"));
  EXPECT_FALSE(StillFramesFolder(std::nullopt).contains("/anything"));
}

}  // namespace
}  // namespace orvelle
