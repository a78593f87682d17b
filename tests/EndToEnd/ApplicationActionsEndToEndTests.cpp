// The desktop entry's actions, run as a desktop runs them (their Exec lines),
// reach the running program over the session bus, or start it there through
// D-Bus activation when it is not running.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "fixtures/ChildProcess.h"
#include "fixtures/DBusTestBus.h"
#include "fixtures/MainLoop.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/SharedTestBus.h"
#include "fixtures/VirtualDisplay.h"
#include "Platform/GLibHandles.h"

namespace orvelle::testing {
namespace {

constexpr double deadline = 60;

// The command line of one action of the shipped desktop entry.
std::vector<std::string> desktopActionCommand(const std::string& action) {
  const std::string entry = std::string(ORVELLE_TEST_SOURCE_DIR) + "/../resources/tech.brackwell.Orvelle.desktop";
  GKeyFilePtr file(g_key_file_new());
  EXPECT_TRUE(g_key_file_load_from_file(file.get(), entry.c_str(), G_KEY_FILE_NONE, nullptr)) << entry;
  const std::string group = "Desktop Action " + action;
  GCharPtr exec(g_key_file_get_string(file.get(), group.c_str(), "Exec", nullptr));
  EXPECT_TRUE(exec) << "no Exec line for " << action;
  gchar** arguments = nullptr;
  std::vector<std::string> command;
  if (exec && g_shell_parse_argv(exec.get(), nullptr, &arguments, nullptr)) {
    for (gchar** argument = arguments; *argument; ++argument) command.emplace_back(*argument);
    g_strfreev(arguments);
  }
  return command;
}

class ApplicationActionsEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sharedTestBus().isRunning());
    ASSERT_TRUE(display.isRunning());
    logind = DBusMock::logindWithSession(sharedTestBus());
    ASSERT_TRUE(logind->isRunning());
    harness.storePreferences(R"({"wallpaperAddress":""})");
  }

  // Runs the entry's action as a desktop would and waits for it to finish.
  void runDesktopAction(const std::string& action) {
    const auto command = desktopActionCommand(action);
    ASSERT_FALSE(command.empty());
    ChildProcess run(command, harness.x11Environment(display, "c1"), "gapplication");
    const auto status = run.waitForExit(deadline);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << run.standardError();
  }

  VirtualDisplay display;
  OrvelleProcessHarness harness;
  std::unique_ptr<DBusMock> logind;
};

TEST_F(ApplicationActionsEndToEndTests, TheEntrysActionsPauseResumeAndOpenTheSettingsOfTheRunningProgram) {
  auto orvelle = OrvelleProcessHarness::launch(harness.x11Environment(display, "c1"));
  ASSERT_TRUE(orvelle->waitForStandardError("Orvelle launched", deadline)) << orvelle->standardError();
  ASSERT_TRUE(orvelle->waitForStandardError("wallpaper window added", deadline)) << orvelle->standardError();

  ASSERT_NO_FATAL_FAILURE(runDesktopAction("toggle-pause"));
  EXPECT_TRUE(orvelle->waitForStandardError("playback decision: paused(Orvelle.PlaybackPauseReason.userPaused)", deadline))
      << orvelle->standardError();
  ASSERT_NO_FATAL_FAILURE(runDesktopAction("toggle-pause"));
  EXPECT_TRUE(orvelle->waitForStandardError("playback decision: playing", deadline)) << orvelle->standardError();

  EXPECT_FALSE(hasVisibleWindowNamed(display, "Orvelle Settings"));
  ASSERT_NO_FATAL_FAILURE(runDesktopAction("settings"));
  EXPECT_TRUE(spinUntil([&] { return hasVisibleWindowNamed(display, "Orvelle Settings"); }, deadline)) << orvelle->standardError();
  // One program did all of it.
  EXPECT_EQ(occurrences(orvelle->standardError(), "Orvelle launched"), 1);
  terminateCleanly(*orvelle);
}

// A session bus of the test's own that starts Orvelle on demand from a D-Bus
// service file, as the session bus does with the one the package installs.
class ActivatingSessionBus {
 public:
  explicit ActivatingSessionBus(const std::map<std::string, std::string>& environment) {
    g_mkdir_with_parents(folder_.file("services").c_str(), 0700);
    writeFile(folder_.file("services/tech.brackwell.Orvelle.service"),
              std::string("[D-BUS Service]\nName=tech.brackwell.Orvelle\nExec=") + ORVELLE_BINARY + " --gapplication-service\n");
    writeFile(folder_.file("bus.conf"),
              "<busconfig><type>session</type><listen>unix:dir=" + folder_.path() + "</listen><auth>EXTERNAL</auth>"
              "<servicedir>" + folder_.file("services") + "</servicedir>"
              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
              "<allow own=\"*\"/></policy></busconfig>");
    // Programs the bus starts inherit its environment and its output.
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--nofork", "--print-address", "--config-file=" + folder_.file("bus.conf")},
        environment, "orvelle-bus");
    if (daemon_->waitForStandardOutput("\n", deadline)) {
      const std::string printed = daemon_->standardOutput();
      address_ = printed.substr(0, printed.find('\n'));
    }
  }

  [[nodiscard]] const std::string& address() const { return address_; }
  // What the programs the bus started wrote.
  [[nodiscard]] std::string output() const { return daemon_->standardError(); }

 private:
  TemporaryFolder folder_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

TEST_F(ApplicationActionsEndToEndTests, AnActionStartsTheProgramThroughDBusActivationWhenItIsNotRunning) {
  auto environment = harness.x11Environment(display, "c1");
  ActivatingSessionBus bus(environment);
  ASSERT_FALSE(bus.address().empty()) << bus.output();
  environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();

  // The desktop entry's settings action, with nothing running yet.
  const auto command = desktopActionCommand("settings");
  ASSERT_FALSE(command.empty());
  ChildProcess settings(command, environment, "gapplication");
  const auto status = settings.waitForExit(deadline);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << settings.standardError() << bus.output();

  // The program the bus started launched the wallpaper and opened its settings.
  EXPECT_TRUE(spinUntil([&] { return bus.output().find("Orvelle launched") != std::string::npos; }, deadline)) << bus.output();
  EXPECT_TRUE(spinUntil([&] { return visibleWindowsOfClass(display, "orvelle") == 2; }, deadline)) << bus.output();
  EXPECT_TRUE(hasVisibleWindowNamed(display, "Orvelle Settings")) << bus.output();

  // And its quit action ends it through the normal path.
  ChildProcess quit({"gapplication", "action", "tech.brackwell.Orvelle", "quit"}, environment, "gapplication");
  ASSERT_TRUE(quit.waitForExit(deadline).has_value());
  EXPECT_TRUE(spinUntil([&] { return bus.output().find("wallpaper window removed for display") != std::string::npos; }, deadline))
      << bus.output();
  EXPECT_TRUE(spinUntil([&] { return visibleWindowsOfClass(display, "orvelle") == 0; }, deadline)) << bus.output();
}

TEST_F(ApplicationActionsEndToEndTests, AControlMethodStartsTheProgramThroughDBusActivationAndIsAnswered) {
  auto environment = harness.x11Environment(display, "c1");
  ActivatingSessionBus bus(environment);
  ASSERT_FALSE(bus.address().empty()) << bus.output();
  environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();

  // A status bar's first call, with nothing running yet: the interface is
  // there as soon as the name is, so the call that started the program works.
  ChildProcess pause({"gdbus", "call", "--session", "--dest", "tech.brackwell.Orvelle", "--object-path", "/tech/brackwell/Orvelle",
                      "--method", "tech.brackwell.Orvelle.Control.Pause"},
                     environment, "gdbus");
  const auto status = pause.waitForExit(deadline);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << pause.standardError() << bus.output();
  EXPECT_TRUE(spinUntil([&] { return bus.output().find("playback decision: paused(Orvelle.PlaybackPauseReason.userPaused)") !=
                                     std::string::npos; },
                        deadline))
      << bus.output();

  ChildProcess quit({ORVELLE_BINARY, "quit"}, environment, "orvelle-command");
  const auto quitStatus = quit.waitForExit(deadline);
  ASSERT_TRUE(quitStatus.has_value());
  EXPECT_TRUE(WIFEXITED(*quitStatus) && WEXITSTATUS(*quitStatus) == 0) << quit.standardError();
  EXPECT_TRUE(spinUntil([&] { return visibleWindowsOfClass(display, "orvelle") == 0; }, deadline)) << bus.output();
  EXPECT_EQ(bus.output().find("control interface not exported"), std::string::npos) << bus.output();
}

}  // namespace
}  // namespace orvelle::testing
