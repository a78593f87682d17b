#include "Services/Linux/XdgAutostartLoginItem.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/GLibHandles.h"
#include "Services/LaunchAtLoginConfigurator.h"
#include "fakes/CapturingLogSink.h"
#include "fixtures/ChildProcess.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::TemporaryFolder;

const std::string program = "/usr/bin/orvelle";

std::string keyOf(const std::string& path, const char* key) {
  GKeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return "(unreadable)";
  GCharPtr value(g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
  return value ? value.get() : "(absent)";
}

// The program an Exec line starts, unquoted and with "%%" back to "%".
std::string programOfExec(const std::string& exec) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) return "(unparsable)";
  GStrvPtr owned(argv);
  std::string first = argv[0];
  for (auto at = first.find("%%"); at != std::string::npos; at = first.find("%%", at + 1)) first.erase(at, 1);
  return first;
}

class XdgAutostartLoginItemTests : public ::testing::Test {
 protected:
  XdgAutostartLoginItem item(std::vector<std::string> desktops = {"GNOME"}) const {
    return XdgAutostartLoginItem(config_.path(), program, std::move(desktops));
  }
  std::string entry() const { return config_.file("autostart/tech.brackwell.Orvelle.desktop"); }

  TemporaryFolder config_;
  CapturingLogSink log_;
};

TEST_F(XdgAutostartLoginItemTests, RegisteringWritesAnEnabledEntryThatStartsTheProgram) {
  auto loginItem = item();
  LaunchAtLoginConfigurator configurator(loginItem);
  EXPECT_EQ(configurator.status(), LoginItemStatus::notRegistered);
  configurator.setEnabled(true);  // the autostart folder does not exist yet
  EXPECT_EQ(log_.messages(), (std::vector<std::string>{"launch-at-login registered"}));
  EXPECT_TRUE(configurator.isEnabled());
  EXPECT_EQ(keyOf(entry(), "Type"), "Application");
  EXPECT_EQ(keyOf(entry(), "Exec"), program);
  EXPECT_EQ(keyOf(entry(), "X-GNOME-Autostart-enabled"), "true");
  struct stat file {};
  ASSERT_EQ(stat(entry().c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0644u);
  // Nothing but the entry is left in the folder (no temporary file).
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(config_.file("autostart"))) names.push_back(item.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"tech.brackwell.Orvelle.desktop"}));

  configurator.setEnabled(false);
  EXPECT_EQ(log_.messages().back(), "launch-at-login unregistered");
  EXPECT_EQ(configurator.status(), LoginItemStatus::notRegistered);
  EXPECT_FALSE(g_file_test(entry().c_str(), G_FILE_TEST_EXISTS));
  // Unregistering what is not there leaves it not there.
  configurator.setEnabled(false);
  EXPECT_EQ(log_.messages().back(), "launch-at-login unregistered");
}

TEST_F(XdgAutostartLoginItemTests, AProgramPathWithReservedCharactersIsQuoted) {
  for (const std::string path : {"/opt/My Apps/orvelle", "/opt/100%/orvelle", "/opt/it's \"$HOME\"/orvelle`x`\\"}) {
    XdgAutostartLoginItem loginItem(config_.path(), path, {});
    ASSERT_EQ(loginItem.registerItem(), std::nullopt);
    EXPECT_EQ(programOfExec(keyOf(entry(), "Exec")), path) << keyOf(entry(), "Exec");
  }
}

TEST_F(XdgAutostartLoginItemTests, RegisteringReplacesAnEntryThePersonTurnedOff) {
  g_mkdir_with_parents(config_.file("autostart").c_str(), 0700);
  testing::writeFile(entry(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/orvelle\nHidden=true\n");
  auto loginItem = item();
  EXPECT_EQ(loginItem.readStatus(), LoginItemStatus::disabled);
  ASSERT_EQ(loginItem.registerItem(), std::nullopt);
  EXPECT_EQ(loginItem.readStatus(), LoginItemStatus::enabled);
}

struct StatusCase {
  const char* name;
  const char* text;  // none: no file
  std::vector<std::string> desktops;
  LoginItemStatus expected;
};
void PrintTo(const StatusCase& example, std::ostream* out) { *out << example.name; }

class XdgAutostartStatusTests : public ::testing::TestWithParam<StatusCase> {};

TEST_P(XdgAutostartStatusTests, ReadsWhatTheDesktopWillDo) {
  const auto& example = GetParam();
  TemporaryFolder config;
  g_mkdir_with_parents(config.file("autostart").c_str(), 0700);
  if (example.text) testing::writeFile(config.file("autostart/tech.brackwell.Orvelle.desktop"), example.text);
  EXPECT_EQ(XdgAutostartLoginItem(config.path(), program, example.desktops).readStatus(), example.expected);
}

#define ENTRY "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=/usr/bin/orvelle\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, XdgAutostartStatusTests,
    ::testing::Values(StatusCase{"no entry", nullptr, {"GNOME"}, LoginItemStatus::notRegistered},
                      StatusCase{"plain entry", ENTRY, {"GNOME"}, LoginItemStatus::enabled},
                      StatusCase{"enabled explicitly", ENTRY "X-GNOME-Autostart-enabled=true\n", {"GNOME"}, LoginItemStatus::enabled},
                      StatusCase{"hidden", ENTRY "Hidden=true\n", {"KDE"}, LoginItemStatus::disabled},
                      StatusCase{"not hidden", ENTRY "Hidden=false\n", {"KDE"}, LoginItemStatus::enabled},
                      StatusCase{"turned off in GNOME's settings", ENTRY "X-GNOME-Autostart-enabled=false\n", {"GNOME"},
                                 LoginItemStatus::disabled},
                      StatusCase{"only for another desktop", ENTRY "OnlyShowIn=KDE;XFCE;\n", {"GNOME"}, LoginItemStatus::disabled},
                      StatusCase{"only for one of ours", ENTRY "OnlyShowIn=KDE;GNOME;\n", {"ubuntu", "GNOME"}, LoginItemStatus::enabled},
                      StatusCase{"only for some desktop, none known", ENTRY "OnlyShowIn=GNOME;\n", {}, LoginItemStatus::disabled},
                      StatusCase{"not for ours", ENTRY "NotShowIn=GNOME;\n", {"ubuntu", "GNOME"}, LoginItemStatus::disabled},
                      StatusCase{"not for another", ENTRY "NotShowIn=KDE;\n", {"GNOME"}, LoginItemStatus::enabled},
                      StatusCase{"not a key file", "\x01\x02 this is not [an entry\n=\n", {"GNOME"}, LoginItemStatus::damaged},
                      StatusCase{"no desktop entry group", "[Something Else]\nExec=/usr/bin/orvelle\n", {"GNOME"},
                                 LoginItemStatus::damaged},
                      StatusCase{"empty file", "", {"GNOME"}, LoginItemStatus::damaged}));

TEST_F(XdgAutostartLoginItemTests, AFolderThatCannotBeWrittenLogsTheErrorAndTheStatusStaysTrue) {
  // Permissions do not stop root, so the autostart folder is a file instead.
  testing::writeFile(config_.file("autostart"), "");
  auto loginItem = item();
  LaunchAtLoginConfigurator configurator(loginItem);
  configurator.setEnabled(true);
  ASSERT_EQ(log_.records.size(), 1u);
  EXPECT_EQ(log_.records[0].level, LogLevel::error);
  EXPECT_EQ(log_.records[0].message, "failed to set launch-at-login to true: cannot create " + config_.file("autostart") + ": Not a directory");
  EXPECT_EQ(configurator.status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgAutostartLoginItemTests, AnEntryThatCannotBeReplacedOrRemovedLogsTheErrorAndShowsOff) {
  // A folder stands where the entry belongs (and holds something).
  g_mkdir_with_parents((entry() + "/inside").c_str(), 0700);
  auto loginItem = item();
  LaunchAtLoginConfigurator configurator(loginItem);
  configurator.setEnabled(true);
  ASSERT_EQ(log_.records.size(), 1u);
  EXPECT_EQ(log_.records[0].level, LogLevel::error);
  EXPECT_EQ(log_.records[0].message.rfind("failed to set launch-at-login to true: ", 0), 0u) << log_.records[0].message;
  EXPECT_FALSE(configurator.isEnabled());
  EXPECT_EQ(configurator.status(), LoginItemStatus::damaged);

  configurator.setEnabled(false);
  ASSERT_EQ(log_.records.size(), 2u);
  EXPECT_EQ(log_.records[1].level, LogLevel::error);
  EXPECT_EQ(log_.records[1].message, "failed to set launch-at-login to false: cannot remove " + entry() + ": Is a directory");
  EXPECT_TRUE(g_file_test((entry() + "/inside").c_str(), G_FILE_TEST_IS_DIR));
}

}  // namespace
}  // namespace orvelle
