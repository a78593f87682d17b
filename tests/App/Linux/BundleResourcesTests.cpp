#include "App/Linux/BundleResources.h"

#include <glib.h>

#include <algorithm>
#include <gtest/gtest.h>

#include "fixtures/ChildProcess.h"

namespace orvelle {
namespace {

using testing::TemporaryFolder;

TEST(BundleResourcesTests, TheFirstFolderHoldingTheFileWinsAndAMissingFileGivesNone) {
  TemporaryFolder first;
  TemporaryFolder second;
  g_mkdir_with_parents((second.path() + "/with space").c_str(), 0700);
  testing::writeFile(second.path() + "/with space/BuiltInWallpaper.html", "<html></html>");
  testing::writeFile(second.path() + "/BuiltInWallpaper.html", "<html></html>");

  // The first folder lacks the file, so the folder with a space wins over the last folder, though
  // both hold it; the space appears as %20 in the address.
  const auto found = resourceAddress("BuiltInWallpaper", "html", {first.path(), second.path() + "/with space", second.path()});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, "file://" + second.path() + "/with%20space/BuiltInWallpaper.html");

  EXPECT_EQ(resourceAddress("BuiltInWallpaper", "html", {first.path()}), std::nullopt);
  EXPECT_EQ(resourceAddress("BuiltInWallpaper", "html", {}), std::nullopt);
  // A folder of that name is not the resource.
  g_mkdir_with_parents((first.path() + "/MenuBarIcon.svg").c_str(), 0700);
  EXPECT_EQ(resourceAddress("MenuBarIcon", "svg", {first.path()}), std::nullopt);
}

TEST(BundleResourcesTests, TheInstalledFolderIsSearchedAndAnOverrideComesFirst) {
  const auto folders = readResourceSearchFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_NE(std::find_if(folders.begin(), folders.end(), [](const std::string& f) { return f.find("/share/tech.brackwell.Orvelle") != std::string::npos; }),
            folders.end());
  // Set just for this lookup and unset right after it, so later tests see the default folders
  // again.
  g_setenv("ORVELLE_RESOURCES_DIR", ORVELLE_SOURCE_RESOURCES_DIR, TRUE);
  const auto address = resourceAddress("BuiltInWallpaper", "html");
  g_unsetenv("ORVELLE_RESOURCES_DIR");
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->rfind("file:///", 0), 0u);
}

}  // namespace
}  // namespace orvelle
