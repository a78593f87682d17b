// Launch at login from the program as installed, not as built: this tree
// installed into a temporary prefix (as the package lays it out, under a
// prefix other than the configured one), started from there, its General pane
// switched through the accessibility tree; the entry it writes must be one
// that GLib, as a session uses it, would start.

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <optional>
#include <string>

#include "Platform/GLibHandles.h"
#include "fixtures/AccessibilityTree.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/VirtualDisplay.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

bool succeeds(std::vector<std::string> arguments) {
  ChildProcess process(std::move(arguments));
  const auto status = process.waitForExit(300);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << process.standardError();
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::string keyOf(const std::string& path, const char* key) {
  GKeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return "(unreadable)";
  GCharPtr value(g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
  return value ? value.get() : "(absent)";
}

// What a GLib-based session makes of an autostart entry: none when it would refuse it.
std::optional<std::string> programSessionWouldStart(const std::string& entry) {
  GObjectPtr<GDesktopAppInfo> info = GObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(entry.c_str()));
  if (!info) return std::nullopt;
  const char* executable = g_app_info_get_executable(G_APP_INFO(info.get()));
  GCharPtr found(g_find_program_in_path(executable));
  return found ? std::optional<std::string>(found.get()) : std::nullopt;
}

// The entry an earlier version wrote: the configured prefix, where the package installs nothing.
const char* const entryOfAnEarlierVersion =
    "[Desktop Entry]\nType=Application\nName=Orvelle\nComment=Any web page as a live wallpaper on every monitor\n"
    "Exec=/nonexistent/usr/local/bin/orvelle\nIcon=tech.brackwell.Orvelle\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

TEST(InstalledLoginItemTests, TheInstalledProgramRegistersAnEntryASessionStartsAndShowsWhatTheSessionWillDo) {
  DBusTestBus bus;
  ASSERT_TRUE(bus.isRunning());
  VirtualDisplay display(1280, 800);
  ASSERT_TRUE(display.isRunning());
  AccessibilityBus accessibility(display.name());
  ASSERT_TRUE(accessibility.isRunning()) << accessibility.failure();

  // Installed as the package lays it out, under a prefix the build was not configured for.
  TemporaryFolder root;
  const std::string buildFolder = GCharPtr(g_path_get_dirname(ORVELLE_BINARY)).get();
  ASSERT_TRUE(succeeds({"cmake", "--install", buildFolder, "--prefix", root.file("usr"), "--component", "orvelle"}));
  const std::string program = root.file("usr/bin/orvelle");
  ASSERT_TRUE(g_file_test(program.c_str(), G_FILE_TEST_IS_EXECUTABLE));

  OrvelleProcessHarness harness;
  harness.storePreferences(R"({"wallpaperAddress":""})");
  // An administrator's entry for every user, starting the installed program.
  const std::string systemEntry = harness.home().file("xdg/autostart/tech.brackwell.Orvelle.desktop");
  const std::string systemText = "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=" + program + "\n";
  ASSERT_EQ(g_mkdir_with_parents(harness.home().file("xdg/autostart").c_str(), 0755), 0);
  writeFile(systemEntry, systemText);
  const std::string entry = harness.home().file("config/autostart/tech.brackwell.Orvelle.desktop");

  auto environment = harness.x11Environment(display, std::nullopt);
  for (auto& [name, value] : accessibility.clientEnvironment()) environment[name] = value;
  environment["XDG_CONFIG_DIRS"] = harness.home().file("xdg");
  // Nothing may point the program back at this tree's resources.
  environment["ORVELLE_RESOURCES_DIR"] = "";
  ChildProcess orvelle({program}, environment, "orvelle");
  ASSERT_TRUE(orvelle.waitForStandardError("Orvelle launched", deadline)) << orvelle.standardError();

  // A second launch opens the settings window; the General pane holds the switch.
  ChildProcess second({program}, environment, "second");
  const auto status = second.waitForExit(deadline);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << second.standardError();
  std::optional<AccessibleElement> window;
  ASSERT_TRUE(spinUntil([&] { return (window = findWindow(accessibility, "Orvelle Settings")).has_value(); }, deadline))
      << orvelle.standardError();
  // Showing a pane reads the status again.
  const auto showPane = [&](const char* pane) {
    auto tab = window->find(ATSPI_ROLE_RADIO_BUTTON, pane);
    ASSERT_TRUE(tab && tab->activate("click")) << pane;
    EXPECT_TRUE(spinUntil([&] { return window->name() == std::string("Orvelle Settings \u2014 ") + pane; }, deadline)) << window->name();
  };
  ASSERT_NO_FATAL_FAILURE(showPane("General"));
  std::optional<AccessibleElement> toggle;
  ASSERT_TRUE(spinUntil([&] { return (toggle = window->find(ATSPI_ROLE_TOGGLE_BUTTON, "Launch Orvelle at login")).has_value(); }, deadline));
  // The administrator's entry starts Orvelle at login: the switch says so.
  EXPECT_TRUE(spinUntil([&] { return toggle->hasState(ATSPI_STATE_CHECKED); }, deadline));

  // The person's entry from an earlier version overrides it and starts nothing: the switch says so.
  ASSERT_EQ(g_mkdir_with_parents(harness.home().file("config/autostart").c_str(), 0700), 0);
  writeFile(entry, entryOfAnEarlierVersion);
  EXPECT_EQ(programSessionWouldStart(entry), std::nullopt);
  ASSERT_NO_FATAL_FAILURE(showPane("About"));
  ASSERT_NO_FATAL_FAILURE(showPane("General"));
  ASSERT_TRUE(spinUntil([&] { return (toggle = window->find(ATSPI_ROLE_TOGGLE_BUTTON, "Launch Orvelle at login")).has_value(); }, deadline));
  EXPECT_TRUE(spinUntil([&] { return !toggle->hasState(ATSPI_STATE_CHECKED); }, deadline));

  ASSERT_TRUE(toggle->activate());
  EXPECT_TRUE(orvelle.waitForStandardError("launch-at-login registered", deadline)) << orvelle.standardError();
  EXPECT_TRUE(spinUntil([&] { return toggle->hasState(ATSPI_STATE_CHECKED); }, deadline));
  EXPECT_EQ(keyOf(entry, "Exec"), program);
  EXPECT_EQ(keyOf(entry, "TryExec"), program);
  EXPECT_EQ(programSessionWouldStart(entry), program);
  // The earlier entry was Orvelle's own: replaced, no copy kept.
  EXPECT_FALSE(g_file_test((entry + ".saved").c_str(), G_FILE_TEST_EXISTS));

  // Off, with the administrator's entry still there: a hidden entry turns it off for this person.
  ASSERT_TRUE(toggle->activate());
  EXPECT_TRUE(orvelle.waitForStandardError("launch-at-login unregistered", deadline)) << orvelle.standardError();
  EXPECT_TRUE(spinUntil([&] { return !toggle->hasState(ATSPI_STATE_CHECKED); }, deadline));
  EXPECT_EQ(keyOf(entry, "Hidden"), "true");
  EXPECT_EQ(readFile(systemEntry), systemText);
  ASSERT_NO_FATAL_FAILURE(terminateCleanly(orvelle));
}

}  // namespace
}  // namespace orvelle::testing
