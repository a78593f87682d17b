/*
 * Checks the wallpaper address rules against fixed expected strings. normalizedWallpaperAddress is
 * tested for trimming, adding a scheme and rejecting input, alongside isValidWallpaperAddress,
 * localWallpaperKind, wallpaperAddressToLoad and fillingScreenPlaceholders. Two parameterized
 * suites feed AddressCase rows through one shared test. A fixture builds a temporary folder tree
 * and points HOME at it, so "~" paths and folder-to-"index.html" expansion resolve against real
 * files. The remaining tests are plain tables checked in loops, each failure streaming the input
 * that caused it.
 */
#include "Preferences/WallpaperAddressRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace orvelle {
namespace {

// One row: the typed text, and the address it must normalize to, or nullopt when it must be
// rejected.
struct AddressCase {
  std::string input;
  std::optional<std::string> normalized;
};

// Shown in test output as its (escaped) input, not as raw bytes.
void PrintTo(const AddressCase& example, std::ostream* out) { *out << ::testing::PrintToString(example.input); }

// Both suites below are instantiated over this fixture, so every row runs the same single test.
class NormalizedWallpaperAddressTests : public ::testing::TestWithParam<AddressCase> {};

// Comparing optionals keeps a rejection and an accepted address as distinct outcomes, so a row
// expecting nullopt fails if any address at all comes back.
TEST_P(NormalizedWallpaperAddressTests, NormalizesOrRejects) {
  const auto& example = GetParam();
  EXPECT_EQ(normalizedWallpaperAddress(example.input), example.normalized) << "input: " << example.input;
}

INSTANTIATE_TEST_SUITE_P(
    DocumentedCases, NormalizedWallpaperAddressTests,
    ::testing::Values(
        AddressCase{"", std::nullopt},
        AddressCase{"   \n\t ", std::nullopt},
        AddressCase{"example.com", "https://example.com"},
        AddressCase{"localhost:80", "https://localhost:80"},
        AddressCase{"localhost", "https://localhost"},
        AddressCase{"192.168.1.20:3000/wall", "https://192.168.1.20:3000/wall"},
        AddressCase{"http://example.com", "http://example.com"},
        AddressCase{"HTTPS://Example.com", "HTTPS://Example.com"},
        AddressCase{"intranet", std::nullopt},
        AddressCase{"http://intranet:80", std::nullopt},
        AddressCase{"file:///Users/me/wall.html", "file:///Users/me/wall.html"},
        AddressCase{"file://", std::nullopt},
        AddressCase{"/Users/me/wall.html", "file:///Users/me/wall.html"},
        AddressCase{"about:blank", std::nullopt},
        AddressCase{"mailto:someone@example.com", std::nullopt},
        AddressCase{"javascript:alert(1)", std::nullopt},
        AddressCase{"ftp://example.com", std::nullopt},
        AddressCase{"https://", std::nullopt},
        AddressCase{"https://1920", std::nullopt}));

// Percent escapes must be well formed, and raw spaces or raw non-ASCII bytes after the host are
// rejected. A second '#' or '@' rejects, and a port must be digits. A bracketed host must hold a
// valid IPv6 address with a closing bracket. Invalid UTF-8 and an embedded NUL byte reject. The
// last row's explicit length 12 keeps the NUL, which a plain literal would end at.
INSTANTIATE_TEST_SUITE_P(
    MoreCases, NormalizedWallpaperAddressTests,
    ::testing::Values(
        // Trimming covers Unicode white space and line breaks at both ends, and nothing inside.
        AddressCase{" \t\r\nexample.com\n ", "https://example.com"},
        AddressCase{"\xC2\xA0\xE3\x80\x80" "example.com\xE2\x80\xA8\xE2\x80\xA9\xC2\x85", "https://example.com"},
        AddressCase{"\xE2\x80\x8B" "example.com", std::nullopt},  // a zero-width space is not white space
        AddressCase{"exam ple.com", std::nullopt},
        AddressCase{"https://example.com/a b", std::nullopt},
        AddressCase{"example.com/clock?w=1512", "https://example.com/clock?w=1512"},
        AddressCase{"example.com/path:with:colons#frag", "https://example.com/path:with:colons#frag"},
        AddressCase{"https://example.com/%E2%82%AC?q=a%20b", "https://example.com/%E2%82%AC?q=a%20b"},
        AddressCase{"https://example.com/%zz", std::nullopt},
        AddressCase{"https://example.com/\xE2\x82\xAC", std::nullopt},
        AddressCase{"https://example.com/#a#b", std::nullopt},
        AddressCase{"example.com:8080", "https://example.com:8080"},
        AddressCase{"localhost:3000abc", std::nullopt},  // reads as the scheme "localhost"
        AddressCase{"localhost:", std::nullopt},
        AddressCase{"https://example.com:abc", std::nullopt},
        AddressCase{"https://user:pw@example.com:8443/x", "https://user:pw@example.com:8443/x"},
        AddressCase{"https://a@b@example.com", std::nullopt},
        AddressCase{"http://[::1]:8080/", "http://[::1]:8080/"},
        AddressCase{"https://[2001:db8::7]", "https://[2001:db8::7]"},
        AddressCase{"https://[::ffff:192.0.2.1]/", "https://[::ffff:192.0.2.1]/"},
        AddressCase{"https://[::1", std::nullopt},
        AddressCase{"https://[1:2:3:4:5:6:7:8:9]", std::nullopt},
        AddressCase{"https://[example.com]", std::nullopt},
        AddressCase{"https://exa[mple.com", std::nullopt},
        AddressCase{"HTTP://LOCALHOST", std::nullopt},  // only the exact "localhost" is the local host
        AddressCase{"http://localhost/wall", "http://localhost/wall"},
        AddressCase{"FILE:///tmp/x.html", "FILE:///tmp/x.html"},
        AddressCase{"file:relative.html", "file:relative.html"},
        AddressCase{"file:", std::nullopt},
        AddressCase{"https:example.com", std::nullopt},  // no authority, so no host
        AddressCase{"https://%2E", "https://%2E"},       // the host as decoded is "."
        AddressCase{"1http://example.com", std::nullopt},
        AddressCase{"data:text/html,hi", std::nullopt},
        AddressCase{"\xFF\xFE", std::nullopt},
        AddressCase{"example.com\xC3", std::nullopt},
        AddressCase{std::string("example.com\0", 12), std::nullopt}));

// Typed paths and file addresses of real files: a folder shows its
// "index.html", a path is written as the file address it names.
class LocalWallpaperAddressTests : public ::testing::Test {
 protected:
  // Builds root_/site holding an "index.html" and an empty folder whose name has a space, then
  // points HOME at root_ so "~/site" expands inside the tree.
  void SetUp() override {
    // The pattern must be a writable array because mkdtemp rewrites the six X characters in place.
    char pattern[] = "/tmp/orvelle-address-rules.XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/site");
    std::filesystem::create_directories(root_ + "/empty folder");
    std::ofstream(root_ + "/site/index.html") << "<p>hi</p>";
    // An unset HOME is saved as an empty string, so TearDown sets HOME to "" rather than unsetting
    // it.
    previousHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", root_.c_str(), 1);
  }
  // HOME is restored before the tree is removed, so later tests never expand "~" into the deleted
  // folder.
  void TearDown() override {
    setenv("HOME", previousHome_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  std::string root_;
  std::string previousHome_;
};

// A folder, with or without a trailing slash or written as a file address, becomes its
// "index.html". "~" expands through HOME, and spaces and '#' in a typed path are percent-encoded
// as %20 and %23. A folder without "index.html" is rejected, as are bare "~" and "~other". Each
// byte of a non-ASCII name is encoded separately.
TEST_F(LocalWallpaperAddressTests, PathsAndFoldersBecomeTheAddressesTheyShow) {
  struct Case {
    std::string typed;
    std::optional<std::string> normalized;
  };
  const std::string root = "file://" + root_;
  const Case cases[] = {
      {root_ + "/site", root + "/site/index.html"},
      {root_ + "/site/", root + "/site/index.html"},
      {root + "/site", root + "/site/index.html"},
      {"  ~/site  ", root + "/site/index.html"},
      {"~/clips/My Film #1.webm", root + "/clips/My%20Film%20%231.webm"},
      {root_ + "/empty folder", std::nullopt},
      {root + "/empty%20folder/", std::nullopt},
      {"~", std::nullopt},
      {"~other/x.png", std::nullopt},
      {"/tmp/pictures/\xC3\xA9t\xC3\xA9.png", "file:///tmp/pictures/%C3%A9t%C3%A9.png"},
  };
  for (const auto& example : cases) {
    EXPECT_EQ(normalizedWallpaperAddress(example.typed), example.normalized) << example.typed;
    // For typed paths, validity must agree with normalization: valid exactly when an address comes
    // back.
    EXPECT_EQ(isValidWallpaperAddress(example.typed), example.normalized.has_value()) << example.typed;
  }
}

// Files are sorted by extension, ignoring case: html and htm are pages, webm, mp4 and mkv are
// videos, jpeg, webp and svg are pictures. The dot in the folder name "a.b" does not give
// "noextension" an extension. An unknown extension or a non-file address gives nullopt.
TEST(WallpaperAddressRulesTests, LocalFilesAreSortedIntoPagesVideosAndPictures) {
  struct Case {
    const char* address;
    std::optional<LocalWallpaperKind> kind;
  };
  const Case cases[] = {
      {"file:///w/index.html", LocalWallpaperKind::page},
      {"file:///w/INDEX.HTM", LocalWallpaperKind::page},
      {"file:///w/clip.webm", LocalWallpaperKind::video},
      {"file:///w/clip.MP4", LocalWallpaperKind::video},
      {"file:///w/clip.mkv", LocalWallpaperKind::video},
      {"file:///w/photo.jpeg", LocalWallpaperKind::picture},
      {"file:///w/anim.webp", LocalWallpaperKind::picture},
      {"file:///w/logo.svg", LocalWallpaperKind::picture},
      {"file:///w/a.b/noextension", std::nullopt},
      {"file:///w/notes.txt", std::nullopt},
      {"https://example.com/clip.webm", std::nullopt},
  };
  for (const auto& example : cases) EXPECT_EQ(localWallpaperKind(example.address), example.kind) << example.address;
}

// A local video or picture with a viewer page loads as the viewer with media, kind and fit query
// parameters. The media address is percent-encoded once more, so "%20" becomes "%2520" and "&"
// becomes "%26". A page, a web address, or a missing viewer loads the address unchanged.
TEST(WallpaperAddressRulesTests, VideosAndPicturesLoadInTheViewerWithTheirFit) {
  const std::optional<std::string> viewer = "file:///usr/share/orvelle/MediaViewer.html";
  EXPECT_EQ(wallpaperAddressToLoad("file:///v/My%20Film.webm", viewer, MediaFit::fit),
            "file:///usr/share/orvelle/MediaViewer.html?media=file:///v/My%2520Film.webm&kind=video&fit=fit");
  EXPECT_EQ(wallpaperAddressToLoad("file:///p/a&b.png", viewer, MediaFit::centre),
            "file:///usr/share/orvelle/MediaViewer.html?media=file:///p/a%26b.png&kind=picture&fit=centre");
  EXPECT_EQ(wallpaperAddressToLoad("file:///site/index.html", viewer, MediaFit::fill), "file:///site/index.html");
  EXPECT_EQ(wallpaperAddressToLoad("https://example.com/clip.webm", viewer, MediaFit::fill), "https://example.com/clip.webm");
  EXPECT_EQ(wallpaperAddressToLoad("file:///v/clip.webm", std::nullopt, MediaFit::fill), "file:///v/clip.webm");
}

// Only the exact tokens "[[screenWidth]]" and "[[screenHeight]]" are replaced, every occurrence,
// by decimal numbers. Other case, inner spaces, single brackets and unknown names stay as text.
TEST(WallpaperAddressRulesTests, PlaceholdersAreFilledExactly) {
  EXPECT_EQ(fillingScreenPlaceholders("example.com/clock?w=[[screenWidth]]", 1512, 982), "example.com/clock?w=1512");
  EXPECT_EQ(fillingScreenPlaceholders("[[screenWidth]]x[[screenHeight]]/[[screenWidth]][[screenHeight]]", 1920, 1080),
            "1920x1080/19201080");
  EXPECT_EQ(fillingScreenPlaceholders("[[screenwidth]] [[screenDepth]] [screenWidth] [[ screenHeight ]]", 1, 2),
            "[[screenwidth]] [[screenDepth]] [screenWidth] [[ screenHeight ]]");
  // The match starts at the second bracket, so one '[' and one ']' remain around the number:
  // "[7]".
  EXPECT_EQ(fillingScreenPlaceholders("[[[screenWidth]]]", 7, 8), "[7]");
  // A negative number is written with its minus sign, and the width of 0 is unused here.
  EXPECT_EQ(fillingScreenPlaceholders("[[screenHeight]]", 0, -5), "-5");
  EXPECT_EQ(fillingScreenPlaceholders("", 1, 2), "");
  // Filling happens before normalization, so the brackets never reach the address checks.
  EXPECT_EQ(normalizedWallpaperAddress(fillingScreenPlaceholders("example.com/clock?w=[[screenWidth]]", 1512, 982)),
            "https://example.com/clock?w=1512");
}

TEST(WallpaperAddressRulesTests, ValidationUsesTheSampleSize) {
  EXPECT_TRUE(isValidWallpaperAddress(""));
  EXPECT_TRUE(isValidWallpaperAddress(" \n\xE2\x80\xA8 "));
  EXPECT_TRUE(isValidWallpaperAddress("example.com/?w=[[screenWidth]]&h=[[screenHeight]]"));
  EXPECT_TRUE(isValidWallpaperAddress("localhost:[[screenWidth]]"));  // becomes localhost:1920
  EXPECT_FALSE(isValidWallpaperAddress("[[screenWidth]]"));           // https://1920 has no dot
  EXPECT_FALSE(isValidWallpaperAddress("intranet"));
  EXPECT_FALSE(isValidWallpaperAddress("about:blank"));
  EXPECT_TRUE(isValidWallpaperAddress("  HTTPS://Example.com  "));
  // A lead byte followed by a byte that cannot continue it is invalid UTF-8 and fails.
  EXPECT_FALSE(isValidWallpaperAddress("\xC3\x28"));
}

}  // namespace
}  // namespace orvelle
