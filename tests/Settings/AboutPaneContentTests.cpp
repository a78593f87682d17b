/*
 * Checks the About pane's version line: a table of present, missing and empty short versions and
 * build numbers, where each absent or empty part prints as "?", and the no-argument form, which
 * must match the project's own build constants.
 */
#include "Settings/AboutPaneContent.h"

#include <gtest/gtest.h>

#include "BuildConfiguration.h"

namespace orvelle {
namespace {

TEST(AboutPaneContentTests, VersionLine) {
  struct Case {
    const char* name;
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildNumber;
    const char* line;
  };
  const Case cases[] = {
      {"both", "1.4", "212", "Version 1.4 (212)"},
      {"no build", "1.4", std::nullopt, "Version 1.4 (?)"},
      {"no short version", std::nullopt, "212", "Version ? (212)"},
      {"neither", std::nullopt, std::nullopt, "Version ? (?)"},
      {"empty values", "", "", "Version ? (?)"},
  };
  // Each row's name is streamed into the failure message, so a mismatch says which row broke.
  for (const Case& c : cases) EXPECT_EQ(aboutVersionLine(c.shortVersion, c.buildNumber), c.line) << c.name;
}

TEST(AboutPaneContentTests, ThisBuildShowsTheProjectVersionAndBuildNumber) {
  EXPECT_EQ(aboutVersionLine(), std::string("Version ") + build::shortVersion + " (" + build::buildNumber + ")");
}

}  // namespace
}  // namespace orvelle
