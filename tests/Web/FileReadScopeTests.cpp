#include "Web/FileReadScope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvelle {
namespace {

constexpr const char* viewerPath = "/usr/share/orvelle/MediaViewer.html";

TEST(FileReadScopeTests, FileAddressesBecomeResolvedPaths) {
  struct Case {
    const char* address;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///home/me/site/index.html", "/home/me/site/index.html"},
      {"FILE://localhost/home/me/a.css", "/home/me/a.css"},
      {"file:///home/me/site/../secret.txt", "/home/me/secret.txt"},
      {"file:///home/me/site/./sub//a.css?x=1#top", "/home/me/site/sub/a.css"},
      {"file:///home/me/My%20Site/a.css", "/home/me/My Site/a.css"},
      {"file:///home/me/site/%2E%2E/secret.txt", "/home/me/secret.txt"},
      {"file:///home/me/site/..%2Fsecret.txt", std::nullopt},
      {"file:///home/me/a%00.css", std::nullopt},
      {"file:///home/me/a%4.css", std::nullopt},
      {"file://server/share/a.css", std::nullopt},
      {"file:///../../etc/passwd", "/etc/passwd"},
      {"file:///home/me/site/", "/home/me/site/"},
      {"https://example.com/a.css", std::nullopt},
  };
  for (const auto& example : cases) EXPECT_EQ(filePathOfAddress(example.address), example.path) << example.address;
}

TEST(FileReadScopeTests, APageReadsItsOwnFolderAndNothingElse) {
  const auto scope = FileReadScope::forDocument("file:///home/me/site/index.html?mode=1", viewerPath);
  ASSERT_TRUE(scope);
  struct Case {
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {"file:///home/me/site/style.css", true},
      {"file:///home/me/site/images/sky.png", true},
      {"file:///home/me/site/", true},
      {"file:///home/me/site/../secret.txt", false},
      {"file:///home/me/site-other/style.css", false},
      {"file:///home/me/sitestyle.css", false},
      {"file:///home/me/site", false},
      {"file:///etc/passwd", false},
      {"file:///home/me/site/..%2F..%2Fetc%2Fpasswd", false},
      {"file://server/home/me/site/style.css", false},
  };
  for (const auto& example : cases) EXPECT_EQ(scope->allowsAddress(example.address), example.allowed) << example.address;
}

TEST(FileReadScopeTests, TheViewerAlsoReadsTheOneFileItShows) {
  const auto viewer = FileReadScope::forDocument(
      "file:///usr/share/orvelle/MediaViewer.html?media=file%3A%2F%2F%2Fhome%2Fme%2FVideos%2Fsea%2520view.webm&kind=video", viewerPath);
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(viewer->allowsAddress("file:///home/me/Videos/sea%20view.webm"));
  EXPECT_FALSE(viewer->allowsAddress("file:///home/me/Videos/other.webm"));
  EXPECT_FALSE(viewer->allowsAddress("file:///home/me/Videos/"));
  EXPECT_TRUE(viewer->allowsAddress("file:///usr/share/orvelle/BuiltInWallpaper.html"));

  // Another page with the same parameter gains nothing from it.
  const auto page = FileReadScope::forDocument("file:///home/me/site/index.html?media=file:///home/me/.ssh/id_ed25519", viewerPath);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->allowsAddress("file:///home/me/.ssh/id_ed25519"));
  EXPECT_FALSE(page->mediaFile());
}

TEST(FileReadScopeTests, AWebPageReadsNoLocalFile) {
  EXPECT_FALSE(FileReadScope::forDocument("https://example.com/wall", viewerPath));
  EXPECT_FALSE(FileReadScope::forDocument("about:blank", viewerPath));
  EXPECT_FALSE(FileReadScope::forDocument("", viewerPath));
}

TEST(FileReadScopeTests, QueryParametersAreFoundAndDecoded) {
  EXPECT_EQ(queryParameter("file:///v.html?a=1&media=file%3A%2F%2F%2Fx%20y.webm#f", "media"), "file:///x y.webm");
  EXPECT_EQ(queryParameter("file:///v.html?media", "media"), "");
  EXPECT_EQ(queryParameter("file:///v.html?xmedia=1", "media"), std::nullopt);
  EXPECT_EQ(queryParameter("file:///v.html#?media=1", "media"), std::nullopt);
  EXPECT_EQ(queryParameter("file:///v.html?media=%zz", "media"), std::nullopt);
}

}  // namespace
}  // namespace orvelle
