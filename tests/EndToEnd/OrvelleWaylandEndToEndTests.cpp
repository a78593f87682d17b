// The real program on a private sway (Wayland, layer shell) with two outputs,
// a private session bus and a private system bus.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/HeadlessSway.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

const char* const swayConfiguration =
    "xwayland disable\n"
    "swaybg_command -\n"
    "output WL-1 mode 640x480 position 0 0\n"
    "output WL-2 mode 800x600 position 640 0\n";

std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

class OrvelleWaylandEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = HeadlessSway::missingTools(); !missing.empty()) {
      GTEST_SKIP() << "not installed: " << missing << " (scripts/setup installs them)";
    }
    compositor = std::make_unique<HeadlessSway>(swayConfiguration, 2);
    if (!compositor->isRunning()) GTEST_SKIP() << "headless sway cannot run here: " << compositor->failure();
    buses = std::make_unique<DBusTestBus>();
    ASSERT_TRUE(buses->isRunning());
    for (const char* folder : {"config", "data", "cache"}) g_mkdir_with_parents(home.file(folder).c_str(), 0700);
    g_mkdir_with_parents(home.file("config/tech.brackwell.Orvelle").c_str(), 0700);
    writeFile(home.file("config/tech.brackwell.Orvelle/defaults.json"),
              R"({"tech.brackwell.orvelle.preferences":{"wallpaperAddress":""}})");
  }

  std::unique_ptr<ChildProcess> launch() {
    auto variables = compositor->clientEnvironment();
    // The web process sandbox reaches the compositor through the runtime
    // folder, as in a real session: the socket's name, not its full path.
    variables["WAYLAND_DISPLAY"] = compositor->socketPath().substr(compositor->socketPath().rfind('/') + 1);
    variables.erase("GDK_BACKEND");
    variables.insert({{"GDK_BACKEND", ""},
                      {"HOME", home.path()},
                      {"XDG_CONFIG_HOME", home.file("config")},
                      {"XDG_DATA_HOME", home.file("data")},
                      {"XDG_CACHE_HOME", home.file("cache")},
                      {"XDG_CURRENT_DESKTOP", "sway"},
                      {"XDG_SESSION_ID", ""},
                      {"G_MESSAGES_DEBUG", ""},
                      {"NO_AT_BRIDGE", "1"}});
    return std::make_unique<ChildProcess>(std::vector<std::string>{ORVELLE_BINARY}, variables, "orvelle-wayland");
  }

  // Waits until the output shows a moving, many-coloured page.
  bool showsThePage(const std::string& output) {
    const std::string path = home.file(output + ".png");
    return spinUntil([&] { return compositor->screenshot(output, path) && distinctColours(path) > 50; }, deadline);
  }

  std::unique_ptr<HeadlessSway> compositor;
  std::unique_ptr<DBusTestBus> buses;
  TemporaryFolder home;
};

TEST_F(OrvelleWaylandEndToEndTests, ShowsTheBuiltInPageOnEveryOutputAndFollowsAnUnpluggedOne) {
  auto orvelle = launch();
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  ASSERT_TRUE(spinUntil([&] { return occurrences(orvelle->standardError(), "wallpaper window added for display") == 2; },
                        deadline))
      << orvelle->standardError();
  EXPECT_TRUE(showsThePage("WL-1")) << orvelle->standardError();
  EXPECT_TRUE(showsThePage("WL-2")) << orvelle->standardError();

  ASSERT_TRUE(compositor->unplug("WL-2"));
  EXPECT_TRUE(orvelle->waitForStandardError("wallpaper window removed for display", deadline)) << orvelle->standardError();
  // The other output carries on, its window kept.
  EXPECT_TRUE(showsThePage("WL-1")) << orvelle->standardError();

  orvelle->signal(SIGTERM);
  const auto status = orvelle->waitForExit(30);
  ASSERT_TRUE(status.has_value()) << "no exit after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  const std::string errors = orvelle->standardError();
  // Every window made was removed again by the end.
  EXPECT_EQ(occurrences(errors, "wallpaper window added for display"),
            occurrences(errors, "wallpaper window removed for display"))
      << errors;
  EXPECT_EQ(errors.find("protocol error"), std::string::npos) << errors;
  // The tray library's own fallback icon asserts on Wayland when no
  // StatusNotifier host runs; any other GTK or GLib complaint of ours counts.
  const std::regex complaint("(Gtk|Gdk|GLib[-A-Za-z]*)-(CRITICAL|WARNING)");
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("(orvelle:", 0) != 0 || !std::regex_search(line, complaint)) continue;
    if (line.find("gtk_widget_get_scale_factor: assertion 'GTK_IS_WIDGET (widget)' failed") != std::string::npos) continue;
    ADD_FAILURE() << line;
  }
}

}  // namespace
}  // namespace orvelle::testing
