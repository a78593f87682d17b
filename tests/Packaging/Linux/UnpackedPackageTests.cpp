// The program as its package installs it: the Debian package built from this
// tree, unpacked into a temporary root, started from there under a private X
// server and private buses.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

bool run(std::vector<std::string> arguments) {
  ChildProcess process(std::move(arguments));
  const auto status = process.waitForExit(60);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

TEST(UnpackedPackageTests, StartsFromTheUnpackedRootAndShowsTheBuiltInPage) {
  DBusTestBus bus;
  ASSERT_TRUE(bus.isRunning());
  auto logind = DBusMock::logindWithSession(bus);
  ASSERT_TRUE(logind->isRunning());

  TemporaryFolder root;
  const std::string package = std::string(ORVELLE_TEST_PACKAGE_DIR) + "/" + ORVELLE_TEST_PACKAGE_FILE;
  ASSERT_TRUE(g_file_test(package.c_str(), G_FILE_TEST_IS_REGULAR)) << package;
  ASSERT_TRUE(run({"dpkg-deb", "-x", package, root.path()}));
  const std::string program = root.file("usr/bin/orvelle");
  ASSERT_TRUE(g_file_test(program.c_str(), G_FILE_TEST_IS_EXECUTABLE));

  VirtualDisplay display;
  ASSERT_TRUE(display.isRunning());
  OrvelleProcessHarness harness;
  harness.storePreferences(R"({"wallpaperAddress":""})");
  auto environment = harness.x11Environment(display, "c1");
  // Nothing may point the program back at this tree's resources.
  environment["ORVELLE_RESOURCES_DIR"] = "";
  ChildProcess orvelle({program}, environment, "orvelle");

  ASSERT_TRUE(orvelle.waitForStandardError("Orvelle launched", deadline)) << orvelle.standardError();
  ASSERT_TRUE(spinUntil([&] { return visibleWindowsOfClass(display, "orvelle") == 1; }, deadline)) << orvelle.standardError();
  // The animated built-in page paints many colours; a missing page leaves one.
  const std::string screenshot = harness.home().file("desktop.png");
  EXPECT_TRUE(spinUntil([&] { return display.screenshot(screenshot) && distinctColours(screenshot) > 50; }, deadline))
      << "colours: " << distinctColours(screenshot) << "\n" << orvelle.standardError();
  EXPECT_EQ(orvelle.standardError().find("built-in wallpaper page not found"), std::string::npos) << orvelle.standardError();
  // Outside /usr the program is not its package's, so it never offers to update itself.
  EXPECT_TRUE(orvelle.waitForStandardError("PackageKit updater started.", deadline)) << orvelle.standardError();
  EXPECT_TRUE(orvelle.waitForStandardError(
      "Software updates are unavailable: running from " + program + ", not from the installed package", deadline))
      << orvelle.standardError();
  terminateCleanly(orvelle);
}

}  // namespace
}  // namespace orvelle::testing
