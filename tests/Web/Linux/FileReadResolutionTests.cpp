// Where a file a page asks for really is, with links followed part by part,
// on real files in a temporary folder.
#include "Web/Linux/FileReadResolution.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fixtures/ChildProcess.h"
#include "Foundation/FileAddress.h"

namespace orvelle {
namespace {

using testing::TemporaryFolder;
using testing::writeFile;

// Checks resolveFileRead on real files in a temporary folder: FileReadScope::forDocument builds a
// scope from a document's file address, and each path asked for below it is judged inside, outside
// or unseen, with links followed along the way. The first test also checks that
// programAllowsFileRead, given the same document and file addresses, agrees. Every file and link
// must exist before the scope is queried, because resolution reads the disk at that moment.
TEST(FileReadResolutionTests, LinksAreFollowedPartByPart) {
  TemporaryFolder files;
  const std::string site = files.file("site");
  const std::string elsewhere = files.file("elsewhere");
  g_mkdir_with_parents((site + "/parts").c_str(), 0700);
  g_mkdir_with_parents(elsewhere.c_str(), 0700);
  writeFile(site + "/own.css", "");
  writeFile(site + "/parts/more.css", "");
  writeFile(elsewhere + "/secret.txt", "");
  ASSERT_EQ(symlink((site + "/parts/more.css").c_str(), (site + "/inward.css").c_str()), 0);
  // A relative link target is read from the link's own folder, so also-parts leads to site/parts
  // and stays inside.
  ASSERT_EQ(symlink("parts", (site + "/also-parts").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere + "/secret.txt").c_str(), (site + "/outward.txt").c_str()), 0);
  // From inside site, ../elsewhere leads to the sibling folder, so anything reached through out
  // lies outside, even a file that is missing there.
  ASSERT_EQ(symlink("../elsewhere", (site + "/out").c_str()), 0);
  // The nowhere folder is never made, so this link points at nothing.
  ASSERT_EQ(symlink((files.file("nowhere") + "/x").c_str(), (site + "/dangling.txt").c_str()), 0);
  // The empty second argument gives no viewer path; the last test fills it in.
  const auto scope = FileReadScope::forDocument(fileAddressForPath(site + "/index.html"), "");
  ASSERT_TRUE(scope);

  struct Case {
    const char* below;
    FileReadResolution expected;
  };
  // A missing file counts as inside when its path stays below the folder. The same missing file
  // reached through out counts as outside, and so does a dangling link.
  const Case cases[] = {
      {"own.css", FileReadResolution::inside},
      {"parts/more.css", FileReadResolution::inside},
      {"inward.css", FileReadResolution::inside},
      {"also-parts/more.css", FileReadResolution::inside},
      {"missing.css", FileReadResolution::inside},  // fails to load by itself
      {"parts/missing/deeper.css", FileReadResolution::inside},
      {"outward.txt", FileReadResolution::outside},
      {"out/secret.txt", FileReadResolution::outside},
      {"out/missing.txt", FileReadResolution::outside},
      {"dangling.txt", FileReadResolution::outside},  // a target this process cannot see
  };
  // Each case is joined onto the site folder before it is resolved, and the streamed name shows
  // which case failed.
  for (const auto& example : cases) {
    EXPECT_EQ(resolveFileRead(*scope, site + "/" + example.below), example.expected) << example.below;
  }

  // The program's answer to the sandboxed process says the same.
  const std::string document = fileAddressForPath(site + "/index.html");
  // programAllowsFileRead takes file addresses rather than paths, with the same empty last
  // argument.
  EXPECT_TRUE(programAllowsFileRead(document, fileAddressForPath(site + "/inward.css"), ""));
  EXPECT_FALSE(programAllowsFileRead(document, fileAddressForPath(site + "/outward.txt"), ""));
  // Refused by its own path as well as through the outward link.
  EXPECT_FALSE(programAllowsFileRead(document, fileAddressForPath(elsewhere + "/secret.txt"), ""));
}

// A document folder that is missing from this process gives unseen rather than outside, which
// leaves the answer to the program.
TEST(FileReadResolutionTests, AFolderThisProcessCannotSeeIsLeftToTheProgram) {
  const auto scope = FileReadScope::forDocument("file:///nonexistent-orvelle-folder/index.html", "");
  ASSERT_TRUE(scope);
  EXPECT_EQ(resolveFileRead(*scope, "/nonexistent-orvelle-folder/style.css"), FileReadResolution::unseen);
}

// With the viewer's path as the second argument, the media file named in the address's media query
// is read even though it sits in an unrelated temporary folder.
TEST(FileReadResolutionTests, TheViewersChosenFileIsReadWhereverItIs) {
  const std::string viewer = "/usr/share/orvelle/MediaViewer.html";
  TemporaryFolder files;
  writeFile(files.file("clip.webm"), "");
  const auto scope = FileReadScope::forDocument("file://" + viewer + "?media=" + fileAddressForPath(files.file("clip.webm")), viewer);
  // The scope must have taken the media file from the query before the read is checked.
  ASSERT_TRUE(scope && scope->mediaFile());
  EXPECT_EQ(resolveFileRead(*scope, files.file("clip.webm")), FileReadResolution::inside);
}

}  // namespace
}  // namespace orvelle
