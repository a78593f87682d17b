/*
 * Checks the pure helpers behind update text and the self-update precondition. displayVersion
 * turns a package version with text on both sides of a hyphen into "version (build)" and otherwise
 * returns it unchanged. packageIdName and packageIdVersion read the first two semicolon-separated
 * fields of a package id. packageInstallationProblem compares the running program path with the
 * package's file list and returns nullopt or a readable reason.
 */
#include "Services/AvailableUpdate.h"

#include <gtest/gtest.h>

#include "Services/PackageInstallation.h"

namespace orvelle {
namespace {

TEST(AvailableUpdateTests, DisplayVersion) {
  struct Case {
    const char* packageVersion;
    const char* shown;
  };
  // Worked cases: "1.4-212" becomes "1.4 (212)", and an epoch prefix such as "2:" is kept. "1.4-"
  // and "-3" have nothing on one side of the hyphen, so they come back unchanged, as do a version
  // with no hyphen and the empty string.
  for (const Case& c : {Case{"1.4-212", "1.4 (212)"}, Case{"1.0.0-1", "1.0.0 (1)"}, Case{"2:1.0-3", "2:1.0 (3)"},
                        Case{"1.4", "1.4"}, Case{"1.4-", "1.4-"}, Case{"-3", "-3"}, Case{"", ""}}) {
    EXPECT_EQ(displayVersion(c.packageVersion), c.shown) << c.packageVersion;
  }
}

TEST(AvailableUpdateTests, PackageIdFields) {
  struct Case {
    const char* id;
    const char* name;
    const char* version;
  };
  // A missing version field gives "", not an error. ";;;" shows that empty fields give empty
  // strings rather than a fallback to the whole id.
  for (const Case& c : {Case{"orvelle;1.0.0-2;amd64;brackwell", "orvelle", "1.0.0-2"}, Case{"orvelle;1.0.0-2", "orvelle", "1.0.0-2"},
                        Case{"orvelle", "orvelle", ""}, Case{";;;", "", ""}}) {
    EXPECT_EQ(packageIdName(c.id), c.name) << c.id;
    EXPECT_EQ(packageIdVersion(c.id), c.version) << c.id;
  }
}

TEST(AvailableUpdateTests, InstallationProblem) {
  const std::string packaged = "/usr/bin/orvelle";
  // The list has one absolute path per line, ending with a newline.
  const std::string list = "/.\n/usr\n/usr/bin\n/usr/bin/orvelle\n/usr/share/doc/orvelle/copyright\n";
  struct Case {
    const char* name;
    std::string running;
    std::optional<std::string> fileList;
    std::optional<std::string> problem;
  };
  // A " (deleted)" suffix on the running path still counts as the packaged program. A nullopt file
  // list means the package is not installed. A list holding only "/usr/bin/orvelle-helper" is
  // refused, so a path that merely starts with the packaged one does not match.
  const Case cases[] = {
      {"installed by the package", packaged, list, std::nullopt},
      {"replaced by an upgrade while running", packaged + " (deleted)", list, std::nullopt},
      {"from a build tree", "/home/me/orvelle/build/orvelle", list,
       "running from /home/me/orvelle/build/orvelle, not from the installed package"},
      {"package not installed", packaged, std::nullopt, "the orvelle package is not installed"},
      {"file not the package's", packaged, std::string("/usr/bin/orvelle-helper\n/usr/share/orvelle\n"),
       "/usr/bin/orvelle does not belong to the orvelle package"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packageInstallationProblem(c.running, packaged, c.fileList), c.problem) << c.name;
  }
}

}  // namespace
}  // namespace orvelle
