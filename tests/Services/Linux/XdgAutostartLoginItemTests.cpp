/*
 * Exercises the XDG autostart login item: it writes, removes and reads a desktop entry in a
 * per-user autostart folder, looks at system-wide autostart folders, and is driven through
 * LaunchAtLoginConfigurator, which turns failures into logged errors and reports a status. The
 * fixture builds one temporary config folder, two system folders and an executable program, and
 * each test checks the result on disk. GKeyFile reads keys back, stat checks the file mode, and
 * the captured log is inspected. Parameterised tables cover how user and system entries combine,
 * when the person's own entry is first copied to a ".saved" name, and how a status is read from an
 * entry.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/GLibHandles.h"
#include "Services/LaunchAtLoginConfigurator.h"
#include "Services/Linux/XdgAutostartLoginItem.h"
#include "fakes/CapturingLogSink.h"
#include "fixtures/ChildProcess.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::readFile;
using testing::TemporaryFolder;

// An executable file at `path`, with its folders.
std::string makeProgram(const std::string& path) {
  // g_path_get_dirname returns a newly allocated string, which GCharPtr owns and frees. The parent
  // folders are created first so that a nested path such as "opt/My Apps/orvelle" can be written.
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  EXPECT_EQ(g_mkdir_with_parents(folder.get(), 0755), 0);
  testing::writeFile(path, "#!/bin/sh\nexit 0\n");
  // Mode 0755 makes the script executable, so the login item's check that a session could start
  // the program accepts it.
  EXPECT_EQ(chmod(path.c_str(), 0755), 0);
  return path;
}

// Returns a key's string value from the desktop-entry group. The sentinels "(unreadable)" and
// "(absent)" keep the two failure kinds distinct in test output, instead of both reading as an
// empty value.
std::string keyOf(const std::string& path, const char* key) {
  GKeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return "(unreadable)";
  GCharPtr value(g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
  return value ? value.get() : "(absent)";
}

// The program an Exec line starts, unquoted and with "%%" back to "%".
std::string programOfExec(const std::string& exec) {
  // g_shell_parse_argv applies shell quoting rules, so a quoted Exec value comes back as the raw
  // path. It fails on an empty or unparsable line, and on success argv holds at least one element.
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) return "(unparsable)";
  GStrvPtr owned(argv);
  std::string first = argv[0];
  // Each "%%" pair collapses to one "%". The search restarts one character after the erased spot,
  // so "a%%%%b" becomes "a%%%b" and then "a%%b".
  for (auto at = first.find("%%"); at != std::string::npos; at = first.find("%%", at + 1)) first.erase(at, 1);
  return first;
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  // The filesystem gives no guaranteed order, so the names are sorted at 54 to make comparisons
  // deterministic.
  for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class XdgAutostartLoginItemTests : public ::testing::Test {
 protected:
  // Builds an item that has the fixture's config folder, both system folders in that order, and
  // the fixture's program. Desktops default to {"GNOME"}, which tests compare against OnlyShowIn
  // and NotShowIn.
  XdgAutostartLoginItem item(std::vector<std::string> desktops = {"GNOME"}) const {
    return XdgAutostartLoginItem(config_.path(), {system_.path(), otherSystem_.path()}, program_, std::move(desktops));
  }
  std::string entry() const { return config_.file("autostart/tech.brackwell.Orvelle.desktop"); }
  std::string systemEntry() const { return system_.file("autostart/tech.brackwell.Orvelle.desktop"); }
  // ASSERT_EQ inside this void helper only returns from the helper on failure, and the calling
  // test goes on running.
  static void store(const std::string& path, const std::string& text) {
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    ASSERT_EQ(g_mkdir_with_parents(folder.get(), 0755), 0);
    testing::writeFile(path, text);
  }

  // Each TemporaryFolder gives the test its own location, so no test touches the real autostart
  // folders.
  TemporaryFolder config_;
  TemporaryFolder system_;
  TemporaryFolder otherSystem_;
  TemporaryFolder programs_;
  // This relies on declaration order: programs_ is declared before program_, so it is constructed
  // first and makeProgram can use it.
  const std::string program_ = makeProgram(programs_.file("usr/bin/orvelle"));
  // Collects the log records produced during the test; tests compare its messages and levels.
  CapturingLogSink log_;
};

TEST_F(XdgAutostartLoginItemTests, RegisteringWritesAnEnabledEntryThatStartsTheProgram) {
  auto loginItem = item();
  LaunchAtLoginConfigurator configurator(loginItem);
  // With no entry anywhere, the status starts as notRegistered.
  EXPECT_EQ(configurator.status(), LoginItemStatus::notRegistered);
  configurator.setEnabled(true);  // the autostart folder does not exist yet
  EXPECT_EQ(log_.messages(), (std::vector<std::string>{"launch-at-login registered"}));
  EXPECT_TRUE(configurator.isEnabled());
  EXPECT_EQ(keyOf(entry(), "Type"), "Application");
  EXPECT_EQ(keyOf(entry(), "Exec"), program_);
  EXPECT_EQ(keyOf(entry(), "TryExec"), program_);
  EXPECT_EQ(keyOf(entry(), "X-GNOME-Autostart-enabled"), "true");
  struct stat file {};
  ASSERT_EQ(stat(entry().c_str(), &file), 0);
  // Only the permission bits are compared; a freshly registered entry must be 0644.
  EXPECT_EQ(file.st_mode & 0777, 0644u);
  // Nothing but the entry is left in the folder (no temporary file).
  std::vector<std::string> names;
  // The directory_iterator output is not sorted, which is harmless here because exactly one name
  // is expected.
  for (const auto& item : std::filesystem::directory_iterator(config_.file("autostart"))) names.push_back(item.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"tech.brackwell.Orvelle.desktop"}));

  configurator.setEnabled(false);
  EXPECT_EQ(log_.messages().back(), "launch-at-login unregistered");
  EXPECT_EQ(configurator.status(), LoginItemStatus::notRegistered);
  // Unregistering removes the file instead of writing Hidden=true, because no system entry exists.
  EXPECT_FALSE(g_file_test(entry().c_str(), G_FILE_TEST_EXISTS));
  // Unregistering what is not there leaves it not there.
  configurator.setEnabled(false);
  // A second unregister still logs success, so turning the switch off is idempotent.
  EXPECT_EQ(log_.messages().back(), "launch-at-login unregistered");
}

// Exec must be quoted so that parsing it gives back the exact path. TryExec is compared raw, so it
// holds the plain path without quoting.
TEST_F(XdgAutostartLoginItemTests, AProgramPathWithReservedCharactersIsQuoted) {
  for (const std::string place : {"opt/My Apps/orvelle", "opt/it's \"$HOME\"/orvelle`x`\\"}) {
    const std::string path = makeProgram(programs_.file(place));
    // No system folders and no desktop names are given, so only the user entry and the program
    // matter.
    XdgAutostartLoginItem loginItem(config_.path(), {}, path, {});
    ASSERT_EQ(loginItem.registerItem(), std::nullopt);
    EXPECT_EQ(programOfExec(keyOf(entry(), "Exec")), path) << keyOf(entry(), "Exec");
    EXPECT_EQ(keyOf(entry(), "TryExec"), path);
    EXPECT_EQ(loginItem.readStatus(), LoginItemStatus::enabled);
  }
}

TEST_F(XdgAutostartLoginItemTests, AProgramNoSessionCouldStartIsRefusedAndNothingIsWritten) {
  // The configured prefix a package does not install into; a "%" that
  // GLib's sessions read as the start of a field code.
  for (const std::string& path : {std::string("/nonexistent/usr/local/bin/orvelle"), makeProgram(programs_.file("opt/100%/orvelle"))}) {
    SCOPED_TRACE(path);
    XdgAutostartLoginItem loginItem(config_.path(), {}, path, {});
    LaunchAtLoginConfigurator configurator(loginItem);
    // This sink is created inside the loop, so exactly one record from this iteration is expected
    // in it.
    CapturingLogSink log;
    configurator.setEnabled(true);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].level, LogLevel::error);
    EXPECT_EQ(log.records[0].message, "failed to set launch-at-login to true: a session could not start " + path +
                                          " (not found or not executable); the autostart entry is left as it was");
    EXPECT_FALSE(g_file_test(entry().c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(configurator.isEnabled());
  }
}

TEST_F(XdgAutostartLoginItemTests, RegisteringReplacesAnEntryThePersonTurnedOff) {
  g_mkdir_with_parents(config_.file("autostart").c_str(), 0700);
  // The entry is written by hand and carries Hidden=true, so reading it gives disabled before
  // registering.
  testing::writeFile(entry(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/orvelle\nHidden=true\n");
  auto loginItem = item();
  EXPECT_EQ(loginItem.readStatus(), LoginItemStatus::disabled);
  ASSERT_EQ(loginItem.registerItem(), std::nullopt);
  EXPECT_EQ(loginItem.readStatus(), LoginItemStatus::enabled);
}

// What an earlier version wrote, naming the configured prefix rather than
// where the package put the program: no session starts it.
const char* const entryOfAnEarlierVersion =
    "[Desktop Entry]\nType=Application\nName=Orvelle\nComment=Any web page as a live wallpaper on every monitor\n"
    "Exec=/nonexistent/usr/local/bin/orvelle\nIcon=tech.brackwell.Orvelle\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

TEST_F(XdgAutostartLoginItemTests, AnEntryNamingAProgramThatIsNotThereShowsOffAndRegisteringMendsIt) {
  // store creates the autostart folder that the entry needs.
  store(entry(), entryOfAnEarlierVersion);
  auto loginItem = item();
  LaunchAtLoginConfigurator configurator(loginItem);
  // The entry exists but names a missing program, so the status is cannotStart rather than enabled
  // or disabled.
  EXPECT_EQ(configurator.status(), LoginItemStatus::cannotStart);
  EXPECT_FALSE(configurator.isEnabled());
  configurator.setEnabled(true);
  EXPECT_EQ(log_.messages(), (std::vector<std::string>{"launch-at-login registered"}));
  EXPECT_TRUE(configurator.isEnabled());
  EXPECT_EQ(keyOf(entry(), "Exec"), program_);
  // Orvelle's own entry: replaced without a copy.
  EXPECT_EQ(folderNames(config_.file("autostart")), (std::vector<std::string>{"tech.brackwell.Orvelle.desktop"}));
}

// Turning the switch with a system-wide entry in place, and with an entry of
// the person's own: what the person's folder holds afterwards and what the
// switch shows.
struct SystemEntryCase {
  // Printed by PrintTo at 180, so a failing case is identified by this text.
  const char* name;
  const char* systemText;  // none: no system entry
  const char* userText;    // none: no entry of the person's
  // The status expected before the switch is turned.
  LoginItemStatus before;
  bool turnOn;
  LoginItemStatus after;
  // The person's entry afterwards: "ours" (Orvelle's entry), "hidden" (an
  // entry hiding the system one) or "none".
  const char* userEntryAfter;
  // Whether "<entry>.saved" must exist afterwards, holding the original user text.
  bool copyKept;
};
// gtest calls this overload when it prints a parameter, which keeps failure output readable
// instead of a byte dump.
void PrintTo(const SystemEntryCase& example, std::ostream* out) { *out << example.name; }

// Exec=true names a program found on PATH, so a session could start this entry.
#define SYSTEM_ENTRY "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=true\n"
// Exec starts with env, which is not the test program, so the entry counts as the person's own
// command.
#define PERSONS_ENTRY "[Desktop Entry]\nType=Application\nName=My wallpaper\nExec=env GDK_BACKEND=x11 orvelle\nX-GNOME-Autostart-Delay=10\n"

// Inherits the fixture, so each case gets fresh folders and a program.
class XdgAutostartSystemEntryTests : public XdgAutostartLoginItemTests, public ::testing::WithParamInterface<SystemEntryCase> {};

TEST_P(XdgAutostartSystemEntryTests, TheSwitchShowsWhatTheSessionWillDoAndTurningItChangesThat) {
  const auto& example = GetParam();
  if (example.systemText) store(systemEntry(), example.systemText);
  if (example.userText) store(entry(), example.userText);
  auto loginItem = item();
  LaunchAtLoginConfigurator configurator(loginItem);
  // The status reflects the combined effect of the system entry and the user entry.
  EXPECT_EQ(configurator.status(), example.before);

  configurator.setEnabled(example.turnOn);
  EXPECT_EQ(log_.messages().back(), example.turnOn ? "launch-at-login registered" : "launch-at-login unregistered");
  EXPECT_EQ(configurator.status(), example.after);
  // The checks run in order: a missing file gives "none", Hidden=true gives "hidden", and an Exec
  // equal to the program gives "ours". Anything else embeds the file text, so a failure shows what
  // was written.
  const std::string userEntryAfter = !g_file_test(entry().c_str(), G_FILE_TEST_EXISTS) ? "none"
                                     : keyOf(entry(), "Hidden") == "true"              ? "hidden"
                                     : keyOf(entry(), "Exec") == program_              ? "ours"
                                                                                       : "other: " + readFile(entry());
  EXPECT_EQ(userEntryAfter, example.userEntryAfter);
  // The system's entry is never touched.
  if (example.systemText) {
    // The system entry stays untouched after every case.
    EXPECT_EQ(readFile(systemEntry()), example.systemText);
  }
  const std::string copy = entry() + ".saved";
  EXPECT_EQ(g_file_test(copy.c_str(), G_FILE_TEST_EXISTS), example.copyKept);
  if (example.copyKept) {
    EXPECT_EQ(readFile(copy), example.userText);
    // When a copy is kept, its notice is the first log line, before the registered or unregistered
    // line.
    EXPECT_EQ(log_.messages().front(), "kept your own autostart entry " + entry() + " as " + copy + " before changing it");
  } else {
    // Without a copy, the only log line is the registered or unregistered line.
    EXPECT_EQ(log_.messages().size(), 1u);
  }

  // And back: the switch follows again.
  configurator.setEnabled(!example.turnOn);
  EXPECT_EQ(configurator.isEnabled(), !example.turnOn);
  if (example.systemText) {
    EXPECT_EQ(readFile(systemEntry()), example.systemText);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XdgAutostartSystemEntryTests,
    ::testing::Values(SystemEntryCase{"a system entry starts it: the switch shows on, turning off hides it", SYSTEM_ENTRY, nullptr,
                                      LoginItemStatus::enabled, false, LoginItemStatus::disabled, "hidden", false},
                      SystemEntryCase{"a hidden system entry: the switch shows off, turning on overrides it", SYSTEM_ENTRY "Hidden=true\n",
                                      nullptr, LoginItemStatus::disabled, true, LoginItemStatus::enabled, "ours", false},
                      SystemEntryCase{"a system entry whose program is missing",
                                      "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=/nonexistent/orvelle\n", nullptr,
                                      LoginItemStatus::cannotStart, true, LoginItemStatus::enabled, "ours", false},
                      SystemEntryCase{"the person's hidden entry overrides the system entry", SYSTEM_ENTRY,
                                      "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=true\nHidden=true\n",
                                      LoginItemStatus::disabled, true, LoginItemStatus::enabled, "ours", true},
                      SystemEntryCase{"the person's own command: kept before it is replaced", nullptr, PERSONS_ENTRY,
                                      LoginItemStatus::enabled, true, LoginItemStatus::enabled, "ours", true},
                      SystemEntryCase{"the person's own command: kept before it is removed", nullptr, PERSONS_ENTRY,
                                      LoginItemStatus::enabled, false, LoginItemStatus::notRegistered, "none", true},
                      SystemEntryCase{"the person's own command over a system entry: kept before it is hidden", SYSTEM_ENTRY, PERSONS_ENTRY,
                                      LoginItemStatus::enabled, false, LoginItemStatus::disabled, "hidden", true},
                      SystemEntryCase{"Orvelle's hidden entry over a system entry: turning on replaces it", SYSTEM_ENTRY,
                                      "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=true\nHidden=true\nX-Orvelle-LoginItem=true\n",
                                      LoginItemStatus::disabled, true, LoginItemStatus::enabled, "ours", false},
                      SystemEntryCase{"an earlier version's entry is Orvelle's own", nullptr, entryOfAnEarlierVersion,
                                      LoginItemStatus::cannotStart, false, LoginItemStatus::notRegistered, "none", false}));

TEST_F(XdgAutostartLoginItemTests, AnEntryOfThePersonsThatCannotBeCopiedIsLeftAsItWas) {
  // Another earlier copy holds the name, and the folder takes no new files.
  store(entry(), PERSONS_ENTRY);
  auto loginItem = item();
  // Mode 0500 forbids new files in the folder, so the ".saved" copy cannot be created.
  ASSERT_EQ(chmod(config_.file("autostart").c_str(), 0500), 0);
  if (geteuid() == 0) {
    // Permissions do not stop root: a folder in the copy's place, and in every next one's, does.
    ASSERT_EQ(chmod(config_.file("autostart").c_str(), 0700), 0);
    // The loop occupies ".saved" at number 1 and ".saved-2" through ".saved-100" after it, each
    // with a directory.
    for (int number = 1; number <= 100; ++number) {
      const std::string copy = entry() + ".saved" + (number == 1 ? std::string() : "-" + std::to_string(number));
      ASSERT_EQ(mkdir(copy.c_str(), 0700), 0);
    }
  }
  LaunchAtLoginConfigurator configurator(loginItem);
  configurator.setEnabled(true);
  ASSERT_EQ(log_.records.size(), 1u);
  EXPECT_EQ(log_.records[0].level, LogLevel::error);
  // rfind(prefix, 0) == 0 tests that the message starts with the prefix, because the text after it
  // varies.
  EXPECT_EQ(
      log_.records[0].message.rfind("failed to set launch-at-login to true: cannot keep a copy of your own autostart entry " + entry(), 0),
      0u)
      << log_.records[0].message;
  // The copy failed, so the entry was not replaced.
  EXPECT_EQ(readFile(entry()), PERSONS_ENTRY);
  // Write permission is restored after the checks.
  chmod(config_.file("autostart").c_str(), 0700);
}

struct StatusCase {
  const char* name;
  const char* text;  // none: no file
  // The current desktop names, matched against the entry's OnlyShowIn and NotShowIn lists.
  std::vector<std::string> desktops;
  LoginItemStatus expected;
};
void PrintTo(const StatusCase& example, std::ostream* out) { *out << example.name; }

// Not derived from the fixture: each case makes its own folder, has no system folders and uses
// /usr/bin/true as the program.
class XdgAutostartStatusTests : public ::testing::TestWithParam<StatusCase> {};

TEST_P(XdgAutostartStatusTests, ReadsWhatTheDesktopWillDo) {
  const auto& example = GetParam();
  TemporaryFolder config;
  g_mkdir_with_parents(config.file("autostart").c_str(), 0700);
  if (example.text) testing::writeFile(config.file("autostart/tech.brackwell.Orvelle.desktop"), example.text);
  EXPECT_EQ(XdgAutostartLoginItem(config.path(), {}, "/usr/bin/true", example.desktops).readStatus(), example.expected);
}

#define ENTRY "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=true\n"

// Hidden=true disables an entry on any desktop. OnlyShowIn needs at least one shared name, so
// {"ubuntu", "GNOME"} matches "KDE;GNOME;" and an empty list matches nothing. Any NotShowIn match
// disables the entry. A file that does not parse, lacks the group or is empty is damaged. A
// missing program, a command not on PATH, a missing TryExec or a Type other than Application gives
// cannotStart.
INSTANTIATE_TEST_SUITE_P(
    Cases, XdgAutostartStatusTests,
    ::testing::Values(
        StatusCase{"no entry", nullptr, {"GNOME"}, LoginItemStatus::notRegistered},
        StatusCase{"plain entry", ENTRY, {"GNOME"}, LoginItemStatus::enabled},
        StatusCase{"enabled explicitly", ENTRY "X-GNOME-Autostart-enabled=true\n", {"GNOME"}, LoginItemStatus::enabled},
        StatusCase{"hidden", ENTRY "Hidden=true\n", {"KDE"}, LoginItemStatus::disabled},
        StatusCase{"not hidden", ENTRY "Hidden=false\n", {"KDE"}, LoginItemStatus::enabled},
        StatusCase{"turned off in GNOME's settings", ENTRY "X-GNOME-Autostart-enabled=false\n", {"GNOME"}, LoginItemStatus::disabled},
        StatusCase{"only for another desktop", ENTRY "OnlyShowIn=KDE;XFCE;\n", {"GNOME"}, LoginItemStatus::disabled},
        StatusCase{"only for one of ours", ENTRY "OnlyShowIn=KDE;GNOME;\n", {"ubuntu", "GNOME"}, LoginItemStatus::enabled},
        StatusCase{"only for some desktop, none known", ENTRY "OnlyShowIn=GNOME;\n", {}, LoginItemStatus::disabled},
        StatusCase{"not for ours", ENTRY "NotShowIn=GNOME;\n", {"ubuntu", "GNOME"}, LoginItemStatus::disabled},
        StatusCase{"not for another", ENTRY "NotShowIn=KDE;\n", {"GNOME"}, LoginItemStatus::enabled},
        StatusCase{"not a key file", "\x01\x02 this is not [an entry\n=\n", {"GNOME"}, LoginItemStatus::damaged},
        StatusCase{"no desktop entry group", "[Something Else]\nExec=/usr/bin/orvelle\n", {"GNOME"}, LoginItemStatus::damaged},
        StatusCase{"empty file", "", {"GNOME"}, LoginItemStatus::damaged},
        StatusCase{"a program that is not installed",
                   "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=/nonexistent/usr/local/bin/orvelle\n",
                   {"GNOME"},
                   LoginItemStatus::cannotStart},
        StatusCase{"a program not on the path",
                   "[Desktop Entry]\nType=Application\nName=Orvelle\nExec=orvelle-not-installed --x\n",
                   {"GNOME"},
                   LoginItemStatus::cannotStart},
        StatusCase{"TryExec names a missing program", ENTRY "TryExec=/nonexistent/orvelle\n", {"GNOME"}, LoginItemStatus::cannotStart},
        StatusCase{"not an application",
                   "[Desktop Entry]\nType=Link\nName=Orvelle\nURL=https://example.org/\n",
                   {"GNOME"},
                   LoginItemStatus::cannotStart}));

TEST_F(XdgAutostartLoginItemTests, AFolderThatCannotBeWrittenLogsTheErrorAndTheStatusStaysTrue) {
  // Permissions do not stop root, so the autostart folder is a file instead.
  testing::writeFile(config_.file("autostart"), "");
  auto loginItem = item();
  LaunchAtLoginConfigurator configurator(loginItem);
  configurator.setEnabled(true);
  ASSERT_EQ(log_.records.size(), 1u);
  EXPECT_EQ(log_.records[0].level, LogLevel::error);
  EXPECT_EQ(log_.records[0].message, "failed to set launch-at-login to true: cannot create " + config_.file("autostart") + ": Not a directory");
  // A failed registration leaves the status at notRegistered, since nothing was written.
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
  // An unreadable entry path reports damaged.
  EXPECT_EQ(configurator.status(), LoginItemStatus::damaged);

  configurator.setEnabled(false);
  ASSERT_EQ(log_.records.size(), 2u);
  EXPECT_EQ(log_.records[1].level, LogLevel::error);
  EXPECT_EQ(log_.records[1].message, "failed to set launch-at-login to false: cannot remove " + entry() + ": Is a directory");
  // The failed removal left the directory and its contents in place.
  EXPECT_TRUE(g_file_test((entry() + "/inside").c_str(), G_FILE_TEST_IS_DIR));
}

}  // namespace
}  // namespace orvelle
