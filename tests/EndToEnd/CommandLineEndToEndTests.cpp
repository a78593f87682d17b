// The program's subcommands and its D-Bus interface, run from other processes
// against the real program on a private X server and private buses, and with
// no program running at all.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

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
const std::string sessionPath = "/org/freedesktop/login1/session/c1";

struct CommandRun {
  int status = -1;
  std::string output;
  std::string error;
};

// Each test gets its own 1920×1080 virtual display, program harness and mock logind session, all
// on the shared test buses; a test that starts the program ends it itself with terminateCleanly.
class CommandLineEndToEndTests : public ::testing::Test {
 protected:
  // The shared bus and the display are checked before the mock logind is put on that bus. The
  // stored preferences are reset to an empty wallpaper address, so every test starts from the same
  // file and the before/after byte comparisons have a known base.
  void SetUp() override {
    ASSERT_TRUE(sharedTestBus().isRunning());
    ASSERT_TRUE(display.isRunning());
    logind = DBusMock::logindWithSession(sharedTestBus());
    ASSERT_TRUE(logind->isRunning());
    harness.storePreferences(R"({"wallpaperAddress":""})");
  }

  // The same environment, naming session "c1", is given both to the program and to every command,
  // so a command reaches the running program over the same session bus.
  std::map<std::string, std::string> environment() const { return harness.x11Environment(display, "c1"); }

  // Waits until the program logs its wallpaper window before returning, so commands that follow
  // meet a program that is already up. EXPECT, not ASSERT, lets a late start still hand back the
  // process for the test's own checks and cleanup.
  std::unique_ptr<ChildProcess> launchProgram() {
    auto orvelle = OrvelleProcessHarness::launch(environment());
    EXPECT_TRUE(orvelle->waitForStandardError("wallpaper window added", deadline)) << orvelle->standardError();
    return orvelle;
  }

  // `orvelle ARGUMENTS…` as a script runs it, to its end; in the session
  // language `language` when one is given.
  CommandRun run(const std::vector<std::string>& arguments, const char* language = nullptr) const {
    // The built binary comes first, then the arguments unchanged, so {"set", "x"} runs as `orvelle
    // set x`.
    std::vector<std::string> command{ORVELLE_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto variables = environment();
    if (language) {
      // As a desktop session sets it: gettext reads LANGUAGE only in a locale other than plain C.
      variables["LANGUAGE"] = language;
      variables["LC_ALL"] = "C.UTF-8";
    }
    // The child runs to its end or to the deadline; its stdout and stderr are read only
    // afterwards.
    ChildProcess process(command, variables, "orvelle-command");
    const auto status = process.waitForExit(deadline);
    CommandRun result;
    result.output = process.standardOutput();
    result.error = process.standardError();
    // WEXITSTATUS is meaningful only after WIFEXITED. A timeout or a death by signal leaves status
    // at -1, which matches no expected code of 0 to 3.
    if (status && WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
    return result;
  }

  // Parsing without exceptions turns unreadable output into a discarded value, so a bad reply
  // fails the comparisons that follow instead of aborting the test.
  nlohmann::json statusJson() const {
    const CommandRun status = run({"status", "--json"});
    EXPECT_EQ(status.status, 0) << status.error;
    return nlohmann::json::parse(status.output, nullptr, false);
  }

  // The stored preferences, as the next start reads them.
  nlohmann::json storedPreferences() const {
    // A missing or unreadable file parses to a discarded value, which is not an object, so the
    // caller gets null.
    const auto file = nlohmann::json::parse(readFile(harness.home().file("config/tech.brackwell.Orvelle/defaults.json")), nullptr, false);
    if (!file.is_object() || !file.contains("tech.brackwell.orvelle.preferences")) return nullptr;
    const auto& stored = file["tech.brackwell.orvelle.preferences"];
    // The preferences entry may hold either JSON text inside a string or the object itself, and
    // both come back as an object.
    return stored.is_string() ? nlohmann::json::parse(stored.get<std::string>(), nullptr, false) : stored;
  }

  // The raw text, for byte-for-byte checks that a command wrote nothing.
  std::string storedFile() const { return readFile(harness.home().file("config/tech.brackwell.Orvelle/defaults.json")); }

  VirtualDisplay display{1920, 1080};
  OrvelleProcessHarness harness;
  std::unique_ptr<DBusMock> logind;
};

// Each state change is checked through `status --json`, the text form of status and the stored
// file, and the program's stderr proves that a single process handled every command.
TEST_F(CommandLineEndToEndTests, PauseResumeAndTwoQuickTogglesDriveTheRunningProgramAndStatusSaysSo) {
  auto orvelle = launchProgram();

  nlohmann::json status = statusJson();
  EXPECT_EQ(status["state"], "playing") << status.dump();
  EXPECT_EQ(status["statusLine"], "Playing on 1 display");
  ASSERT_EQ(status["displays"].size(), 1u) << status.dump();
  EXPECT_EQ(status["displays"][0]["width"], 1920);
  EXPECT_EQ(status["displays"][0]["height"], 1080);
  EXPECT_FALSE(status["displays"][0]["identifier"].get<std::string>().empty());
  EXPECT_EQ(status["displays"][0]["covered"], false);

  // The test waits for the logged playback decision before asking for status, so the status query
  // cannot run ahead of the pause.
  EXPECT_EQ(run({"pause"}).status, 0);
  EXPECT_TRUE(orvelle->waitForStandardError("playback decision: paused(Orvelle.PlaybackPauseReason.userPaused)", deadline))
      << orvelle->standardError();
  status = statusJson();
  EXPECT_EQ(status["state"], "paused");
  EXPECT_EQ(status["reasons"], nlohmann::json::array({"userPaused"}));
  EXPECT_EQ(status["statusLine"], "Paused");
  // Pausing what is paused changes nothing.
  EXPECT_EQ(run({"pause"}).status, 0);
  EXPECT_EQ(statusJson()["state"], "paused");

  // Two toggles in a row end where they started: each is one change.
  EXPECT_EQ(run({"toggle"}).status, 0);
  EXPECT_EQ(run({"toggle"}).status, 0);
  EXPECT_EQ(statusJson()["state"], "paused");
  // The pause is stored, so it would outlive a restart.
  EXPECT_EQ(storedPreferences()["userPaused"], true);

  EXPECT_EQ(run({"resume"}).status, 0);
  status = statusJson();
  EXPECT_EQ(status["state"], "playing");
  // While playing, reasons is an empty array, not missing.
  EXPECT_EQ(status["reasons"], nlohmann::json::array());

  const CommandRun text = run({"status"});
  EXPECT_EQ(text.status, 0);
  // rfind with position 0 tests only for a prefix: the first line is the status line.
  EXPECT_EQ(text.output.rfind("Playing on 1 display\n", 0), 0u) << text.output;
  // One program did all of it, through the menu's own path.
  EXPECT_EQ(occurrences(orvelle->standardError(), "Orvelle launched"), 1);
  // Only the two toggles log "command: toggle"; pause and resume don't count toward the 2.
  EXPECT_EQ(occurrences(orvelle->standardError(), "command: toggle"), 2) << orvelle->standardError();
  terminateCleanly(*orvelle);
}

// status is 1 for a well-formed command the program refuses and 2 for a usage mistake; errorPart
// is a substring that stderr must contain.
struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* errorPart;
};

TEST_F(CommandLineEndToEndTests, RefusedAndMistypedCommandsSayWhyAndStoreNothing) {
  auto orvelle = launchProgram();
  // The real connector name is kept to check that the DP-9 refusal lists it.
  const std::string connector = statusJson()["displays"][0]["connector"].get<std::string>();
  const std::string before = storedFile();
  const RefusalCase cases[] = {
      {"not an address", {"set", "ftp://example.org/page"}, 1, "'ftp://example.org/page' is not an http, https or file address"},
      {"a display that does not exist", {"set", "https://example.org", "--display", "DP-9"}, 1, "no display 'DP-9'"},
      {"reload of a display that does not exist", {"reload", "--display", "DP-9"}, 1, "no display 'DP-9'"},
      {"an unknown subcommand", {"play"}, 2, "unknown command 'play'"},
      {"set without an address", {"set"}, 2, "set needs an address"},
      {"an option the subcommand lacks", {"pause", "--json"}, 2, "'pause' has no option '--json'"},
      {"an unknown pane", {"settings", "colours"}, 2, "no pane 'colours'"},
  };
  for (const RefusalCase& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    const CommandRun result = run(refusal.arguments);
    EXPECT_EQ(result.status, refusal.status) << result.error;
    EXPECT_NE(result.error.find(refusal.errorPart), std::string::npos) << result.error;
    // A refusal is one line of stderr; a usage error has a second line (in German below, a pointer
    // to --help).
    EXPECT_EQ(occurrences(result.error, "\n"), refusal.status == 1 ? 1 : 2) << result.error;
    EXPECT_TRUE(result.output.empty()) << result.output;
  }
  // A name that matches nothing lists the names there are.
  EXPECT_NE(run({"set", "https://example.org", "--display", "DP-9"}).error.find("'" + connector + "'"), std::string::npos);
  // None of the seven cases changed a byte of the stored file.
  EXPECT_EQ(storedFile(), before);
  terminateCleanly(*orvelle);
}

TEST_F(CommandLineEndToEndTests, SetAndUnsetChangeTheSharedAndOneDisplaysPageAsThePaneWould) {
  auto orvelle = launchProgram();
  const nlohmann::json display = statusJson()["displays"][0];
  const std::string identifier = display["identifier"];

  EXPECT_EQ(run({"set", "  example.org/one  "}).status, 0);
  EXPECT_EQ(storedPreferences()["wallpaperAddress"], "example.org/one");
  EXPECT_TRUE(spinUntil([&] { return statusJson()["displays"][0]["address"] == "https://example.org/one"; }, deadline))
      << statusJson().dump();

  EXPECT_EQ(run({"set", "https://example.org/two", "--display", display["connector"]}).status, 0);
  // The command named the display by its connector, yet the stored key is the display's
  // identifier.
  EXPECT_EQ(storedPreferences()["perDisplayWallpaperAddresses"][identifier], "https://example.org/two");
  EXPECT_TRUE(spinUntil([&] { return statusJson()["displays"][0]["ownAddress"] == true; }, deadline));

  // One display's page reloads by its connector; displays --json lists what status does.
  EXPECT_EQ(run({"reload", "--display", display["connector"]}).status, 0);
  // The reload is confirmed by the program's own log line, not by the exit code alone.
  EXPECT_TRUE(orvelle->waitForStandardError("reloading wallpaper", deadline)) << orvelle->standardError();
  const CommandRun displays = run({"displays", "--json"});
  EXPECT_EQ(displays.status, 0);
  // Both are parsed JSON, so the comparison ignores formatting and checks content only.
  EXPECT_EQ(nlohmann::json::parse(displays.output, nullptr, false), statusJson()["displays"]);

  // unset accepts the identifier as well as the connector. Removing the last per-display page
  // leaves an empty object, and the shared address stays.
  EXPECT_EQ(run({"unset", "--display", identifier}).status, 0);
  EXPECT_TRUE(storedPreferences()["perDisplayWallpaperAddresses"].empty()) << storedPreferences().dump();
  EXPECT_EQ(storedPreferences()["wallpaperAddress"], "example.org/one");
  terminateCleanly(*orvelle);
}

// Status 3 means no program is running.
struct OfflineCase {
  std::vector<std::string> arguments;
  int status;
  // The stored preferences afterwards, as a JSON object of the keys checked;
  // none when the stored file stays as it was.
  const char* stored;
};

TEST_F(CommandLineEndToEndTests, WithoutARunningProgramCommandsSayItOrChangeWhatTheNextStartUses) {
  // The cases run in order against one stored file. "on" follows "off", and the unset case expects
  // the address written by the earlier set case. The two cases that fail with status 1 leave the
  // file as it was.
  const OfflineCase cases[] = {
      {{"status"}, 3, nullptr},
      {{"status", "--json"}, 3, nullptr},
      {{"pause"}, 3, nullptr},
      {{"resume"}, 3, nullptr},
      {{"toggle"}, 3, nullptr},
      {{"reload"}, 3, nullptr},
      {{"interact"}, 3, nullptr},
      {{"displays"}, 3, nullptr},
      {{"settings"}, 3, nullptr},
      {{"quit"}, 3, nullptr},
      {{"off"}, 0, R"({"wallpaperEnabled":false})"},
      {{"on"}, 0, R"({"wallpaperEnabled":true})"},
      {{"set", "https://example.org/later"}, 0, R"({"wallpaperAddress":"https://example.org/later"})"},
      {{"set", "not an address"}, 1, nullptr},
      {{"unset"}, 0, R"({"wallpaperAddress":"https://example.org/later","perDisplayWallpaperAddresses":{}})"},
      {{"unset", "--display", "DP-9"}, 1, nullptr},
  };
  for (const OfflineCase& offline : cases) {
    std::string name;
    // The arguments joined with trailing spaces, only for the failure trace.
    for (const auto& argument : offline.arguments) name += argument + " ";
    SCOPED_TRACE(name);
    const std::string before = storedFile();
    const CommandRun result = run(offline.arguments);
    EXPECT_EQ(result.status, offline.status) << result.error;
    if (offline.status == 3) {
      // Not running is reported in one exact line, with nothing else.
      EXPECT_EQ(result.error, "orvelle: Orvelle is not running\n");
    }
    if (offline.status == 0) {
      EXPECT_NE(result.output.find("stored for its next start"), std::string::npos) << result.output;
    }
    // No expected JSON means the file must be byte-identical.
    if (!offline.stored) {
      EXPECT_EQ(storedFile(), before);
      continue;
    }
    const nlohmann::json stored = storedPreferences();
    const nlohmann::json expected = nlohmann::json::parse(offline.stored);
    // Only the listed keys are compared; other stored keys may hold anything.
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(stored[key], value) << key;
  }
  // None of it started a program.
  EXPECT_FALSE(sharedTestBus().hasOwner(G_BUS_TYPE_SESSION, "tech.brackwell.Orvelle"));
  // No window of the program's class appeared on the display either.
  EXPECT_EQ(visibleWindowsOfClass(display, "orvelle"), 0);

  // The next start uses what was stored.
  auto orvelle = launchProgram();
  // The address stored while no program ran is the one the first start shows.
  EXPECT_EQ(statusJson()["displays"][0]["address"], "https://example.org/later");
  terminateCleanly(*orvelle);
}

struct SpokenCase {
  const char* language;
  std::vector<std::string> arguments;
  int status;
  const char* output;  // the start of what it prints, or "" for nothing
  const char* error;   // all it says on stderr
};

// Each command runs in a fresh child with LANGUAGE set, and no case may touch the stored file. The
// Hebrew case checks only the start of the help text.
TEST_F(CommandLineEndToEndTests, HelpUsageErrorsAndRefusalsSpeakTheSessionLanguage) {
  const std::string before = storedFile();
  const SpokenCase cases[] = {
      {"de", {"--help"}, 0, "Aufruf: orvelle [BEFEHL [OPTIONEN]]\nZeigt eine Webseite als Hintergrundbild der Arbeitsfläche.", ""},
      {"de", {"set", "ftp://example.org/page"}, 1, "",
       "orvelle: abgelehnt: „ftp://example.org/page“ ist keine http-, https- oder file-Adresse\n"},
      {"de", {"play"}, 2, "", "orvelle: unbekannter Befehl „play“\n„orvelle --help“ zeigt weitere Informationen.\n"},
      {"de", {"status"}, 3, "", "orvelle: Orvelle läuft nicht\n"},
      {"he", {"--help"}, 0, "שימוש: orvelle [", ""},
      // A language without a catalogue: English, as typed in the sources.
      {"xx", {"set", "ftp://example.org/page"}, 1, "", "orvelle: refused: 'ftp://example.org/page' is not an http, https or file address\n"},
  };
  for (const SpokenCase& spoken : cases) {
    SCOPED_TRACE(std::string(spoken.language) + " " + spoken.arguments.front());
    const CommandRun result = run(spoken.arguments, spoken.language);
    EXPECT_EQ(result.status, spoken.status) << result.error;
    // An empty output string means stdout must be empty; otherwise the output only has to start
    // with it.
    if (*spoken.output) {
      EXPECT_EQ(result.output.rfind(spoken.output, 0), 0U) << result.output;
    } else {
      EXPECT_EQ(result.output, "");
    }
    // stderr is compared whole, so translated quotes and line breaks must match exactly.
    EXPECT_EQ(result.error, spoken.error);
  }
  // The German help still names the commands as they are typed.
  EXPECT_NE(run({"--help"}, "de").output.find("\n  set ADDRESS [--display NAME]  ADDRESS zeigen (auf einem Bildschirm)\n"),
            std::string::npos);
  EXPECT_EQ(storedFile(), before);
}

// PropertiesChanged of the control interface, as a status bar hears them.
class PropertyChanges {
 public:
  // The sender is left open, the object path is fixed, and arg0 is matched to the control
  // interface name, so only that interface's property changes arrive. GDBus runs the callback in
  // the thread-default main context of subscription time, so the lists grow only while that
  // context is iterated.
  explicit PropertyChanges(GDBusConnection* bus) : bus_(bus) {
    subscription_ = g_dbus_connection_signal_subscribe(bus_, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                                       "/tech/brackwell/Orvelle", "tech.brackwell.Orvelle.Control",
                                                       G_DBUS_SIGNAL_FLAGS_NONE, &onSignal, this, nullptr);
  }
  // Unsubscribing before destruction stops the callback from reaching a freed object through its
  // user-data pointer.
  ~PropertyChanges() { g_dbus_connection_signal_unsubscribe(bus_, subscription_); }

  // Every State value announced so far, in order.
  const std::vector<std::string>& states() const { return states_; }
  // Each Reasons array announced so far, in order; a signal that carries no Reasons adds nothing.
  const std::vector<std::vector<std::string>>& reasons() const { return reasons_; }

 private:
  // PropertiesChanged carries (s a{sv} as); child 1 is the dictionary of changed values.
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer self) {
    auto* changes = static_cast<PropertyChanges*>(self);
    GVariantPtr changed(g_variant_get_child_value(parameters, 1));
    // A lookup with the wrong type or a missing key yields null, so a signal that changes only
    // Reasons leaves states untouched.
    GVariantPtr state(g_variant_lookup_value(changed.get(), "State", G_VARIANT_TYPE_STRING));
    if (state) changes->states_.emplace_back(g_variant_get_string(state.get(), nullptr));
    GVariantPtr reasons(g_variant_lookup_value(changed.get(), "Reasons", G_VARIANT_TYPE_STRING_ARRAY));
    if (reasons) {
      std::vector<std::string> list;
      // The duplicated array ends with a null entry, which stops the loop; an empty Reasons array
      // is recorded as an empty list.
      GStrvPtr values(g_variant_dup_strv(reasons.get(), nullptr));
      for (gchar** value = values.get(); *value; ++value) list.emplace_back(*value);
      changes->reasons_.push_back(list);
    }
  }

  GDBusConnection* bus_;
  guint subscription_ = 0;
  std::vector<std::string> states_;
  std::vector<std::vector<std::string>> reasons_;
};

// A synchronous call to the control interface with a 30000 ms timeout. On a D-Bus error the reply
// is null. When the error came from the remote side, errorName receives its D-Bus name, as with
// the Refused error for an ftp address below; otherwise it gets an empty string.
GVariantPtr callControl(const std::string& method, GVariant* parameters, std::string* errorName = nullptr) {
  GErrorOut error;
  GVariantPtr reply(g_dbus_connection_call_sync(sharedTestBus().session(), "tech.brackwell.Orvelle", "/tech/brackwell/Orvelle",
                                                "tech.brackwell.Orvelle.Control", method.c_str(), parameters, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, error.out()));
  if (errorName && error) {
    GCharPtr remote(g_dbus_error_get_remote_error(error.get()));
    *errorName = remote ? remote.get() : "";
  }
  return reply;
}

// Reads one control property through Properties.Get. A failed call or a value that is not a string
// yields an empty string, which fails the equality checks that use it.
std::string stringProperty(const std::string& name) {
  GVariantPtr reply(g_dbus_connection_call_sync(sharedTestBus().session(), "tech.brackwell.Orvelle", "/tech/brackwell/Orvelle",
                                                "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", "tech.brackwell.Orvelle.Control", name.c_str()),
                                                G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr));
  if (!reply) return {};
  GVariantPtr value;
  {
    GVariant* inner = nullptr;
    // The "(v)" format hands out a new reference to the inner value, which value then owns.
    g_variant_get(reply.get(), "(v)", &inner);
    value.reset(inner);
  }
  return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ? g_variant_get_string(value.get(), nullptr) : "";
}

// Lock and Unlock reach the program through the mock logind. Control methods are called directly,
// and results are read both from PropertiesChanged signals and from property reads.
TEST_F(CommandLineEndToEndTests, TheBusInterfaceAnnouncesALockPauseAndItsMethodsDoWhatTheCommandsDo) {
  auto orvelle = launchProgram();
  // The subscription is made before the lock, so the lock's announcement cannot be missed.
  PropertyChanges changes(sharedTestBus().session());
  EXPECT_EQ(stringProperty("State"), "playing");

  ASSERT_TRUE(logind->call(sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr));
  // The program's first announcement may still be its start ("playing"); the lock's comes after it.
  ASSERT_TRUE(spinUntil([&] { return !changes.states().empty() && changes.states().back() == "paused"; }, deadline))
      << orvelle->standardError();
  ASSERT_FALSE(changes.reasons().empty());
  EXPECT_EQ(changes.reasons().back(), std::vector<std::string>{"screenLocked"});
  // The JSON property says the same as the command line.
  const auto json = nlohmann::json::parse(stringProperty("StatusJson"), nullptr, false);
  // The StatusJson property and `status --json` agree while the screen is locked.
  EXPECT_EQ(json, statusJson());
  EXPECT_EQ(json["reasons"], nlohmann::json::array({"screenLocked"}));

  // Paused by the person too: both reasons, the lock's first while it decides.
  ASSERT_TRUE(callControl("Pause", nullptr));
  // The Pause call adds a second reason on top of the lock's.
  EXPECT_TRUE(spinUntil([&] { return !changes.reasons().empty() && changes.reasons().back().size() == 2; }, deadline));
  ASSERT_TRUE(logind->call(sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr));
  // After the unlock only the person's own reason remains, so the state stays paused.
  EXPECT_TRUE(spinUntil([&] { return changes.reasons().back() == std::vector<std::string>{"userPaused"}; }, deadline));
  ASSERT_TRUE(callControl("Resume", nullptr));
  EXPECT_TRUE(spinUntil([&] { return changes.states().back() == "playing"; }, deadline)) << orvelle->standardError();

  std::string errorName;
  // A refused address returns no reply and the Refused error name instead of a reply.
  EXPECT_FALSE(callControl("SetAddress", g_variant_new("(ss)", "ftp://example.org", ""), &errorName));
  EXPECT_EQ(errorName, "tech.brackwell.Orvelle.Control.Error.Refused");
  EXPECT_TRUE(callControl("TurnOff", nullptr));
  EXPECT_TRUE(spinUntil([&] { return changes.states().back() == "off"; }, deadline));
  EXPECT_TRUE(callControl("TurnOn", nullptr));
  EXPECT_TRUE(spinUntil([&] { return changes.states().back() == "playing"; }, deadline));
  terminateCleanly(*orvelle);
}

// A small one-colour PNG, made here rather than kept in the repository.
void writePicture(const std::string& path, guint32 rgba) {
  // A 64×36 RGBA image with 8 bits per channel; adopt takes over the new reference.
  auto picture = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 36));
  // The colour is packed as 0xRRGGBBAA; 0xd03020ff is opaque red-orange.
  gdk_pixbuf_fill(picture.get(), rgba);
  // ASSERT in a void helper ends only this helper, not the calling test.
  ASSERT_TRUE(gdk_pixbuf_save(picture.get(), path.c_str(), "png", nullptr, nullptr)) << path;
}

TEST_F(CommandLineEndToEndTests, AFolderPlaylistMovesOnWithNextPreviousAndUnlockAndTakesAPictureAddedLater) {
  TemporaryFolder pictures;
  writePicture(pictures.file("a.png"), 0xd03020ff);
  writePicture(pictures.file("b.png"), 0x2080d0ff);
  // With playlistRotation set to "unlock", each unlock moves the list on, as the end of this test
  // checks.
  harness.storePreferences(R"({"wallpaperAddress":"","playlistRotation":"unlock"})");
  auto orvelle = launchProgram();
  // position counts from 1. A match needs the playlist entry to be the file's full path and the
  // shown address to contain the file name, so a stale address cannot pass.
  const auto shows = [&](const std::string& file, std::size_t position, std::size_t count) {
    return spinUntil(
        [&] {
          const auto display = statusJson()["displays"][0];
          return display.contains("playlist") && display["playlist"]["position"] == position && display["playlist"]["count"] == count &&
                 display["playlist"]["entry"] == pictures.file(file) &&
                 display["address"].get<std::string>().find(file) != std::string::npos;
        },
        deadline);
  };

  // Before any list is set, next is refused with status 1, not treated as a usage error.
  const CommandRun withoutList = run({"next"});
  EXPECT_EQ(withoutList.status, 1);
  EXPECT_NE(withoutList.error.find("no playlist is in use"), std::string::npos) << withoutList.error;

  // A folder without a page of its own is every picture in it.
  EXPECT_EQ(run({"set", pictures.path()}).status, 0);
  // The playlist stores the folder, not the pictures found in it.
  EXPECT_EQ(storedPreferences()["wallpaperPlaylist"], nlohmann::json::array({pictures.path()}));
  // What an Orvelle without lists reads: the first picture.
  EXPECT_EQ(storedPreferences()["wallpaperAddress"], pictures.file("a.png"));
  EXPECT_TRUE(shows("a.png", 1, 2)) << statusJson().dump();

  EXPECT_EQ(run({"next"}).status, 0);
  EXPECT_TRUE(shows("b.png", 2, 2)) << statusJson().dump();

  // Read again when the folder changes; the picture shown keeps its place.
  writePicture(pictures.file("c.png"), 0x30c040ff);
  // With c.png added, the count becomes 3 while b.png keeps position 2.
  EXPECT_TRUE(shows("b.png", 2, 3)) << statusJson().dump() << orvelle->standardError();
  EXPECT_EQ(run({"next", "--display", statusJson()["displays"][0]["connector"]}).status, 0);
  EXPECT_TRUE(shows("c.png", 3, 3)) << statusJson().dump();
  EXPECT_EQ(run({"next"}).status, 0);
  // next from the last picture wraps around: 3 of 3 becomes 1 of 3.
  EXPECT_TRUE(shows("a.png", 1, 3)) << statusJson().dump();
  EXPECT_EQ(run({"previous"}).status, 0);
  // previous from the first wraps back: 1 of 3 becomes 3 of 3.
  EXPECT_TRUE(shows("c.png", 3, 3)) << statusJson().dump();

  // The bus method does what the command does, and an unlock moves the list on.
  EXPECT_TRUE(callControl("Next", g_variant_new("(s)", "")));
  EXPECT_TRUE(shows("a.png", 1, 3)) << statusJson().dump();
  ASSERT_TRUE(logind->call(sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr));
  EXPECT_TRUE(orvelle->waitForStandardError("paused(Orvelle.PlaybackPauseReason.screenLocked)", deadline)) << orvelle->standardError();
  // The lock alone leaves a.png at position 1.
  EXPECT_TRUE(shows("a.png", 1, 3)) << "locking moves nothing";
  ASSERT_TRUE(logind->call(sessionPath, "org.freedesktop.login1.Session", "Unlock", nullptr));
  // The unlock moves the list from a.png at 1 to b.png at 2.
  EXPECT_TRUE(shows("b.png", 2, 3)) << statusJson().dump() << orvelle->standardError();
  terminateCleanly(*orvelle);
}

// gapplication activates the program's actions by its application id on the session bus, and each
// action must exit 0 and change the state that `status --json` reports.
TEST_F(CommandLineEndToEndTests, GapplicationActionsPauseAndResumeByName) {
  auto orvelle = launchProgram();
  for (const char* action : {"pause", "resume"}) {
    ChildProcess gapplication({"gapplication", "action", "tech.brackwell.Orvelle", action}, environment(), "gapplication");
    const auto status = gapplication.waitForExit(deadline);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << gapplication.standardError();
    // Each action maps to the state it should lead to: pause to "paused", resume to "playing".
    const std::string expected = std::string(action) == "pause" ? "paused" : "playing";
    EXPECT_TRUE(spinUntil([&] { return statusJson()["state"] == expected; }, deadline)) << action;
  }
  terminateCleanly(*orvelle);
}

// quit must end the program with exit status 0 after it logs removing its wallpaper window;
// afterwards status reports not running with code 3.
TEST_F(CommandLineEndToEndTests, QuitEndsTheRunningProgramThroughItsNormalPath) {
  auto orvelle = launchProgram();
  EXPECT_EQ(run({"quit"}).status, 0);
  const auto status = orvelle->waitForExit(deadline);
  ASSERT_TRUE(status.has_value()) << orvelle->standardError();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_NE(orvelle->standardError().find("wallpaper window removed for display"), std::string::npos) << orvelle->standardError();
  EXPECT_EQ(run({"status"}).status, 3);
}

// expected is the whole stdout of the shell run.
struct ShellCase {
  const char* shell;
  // Loads the completion script and prints what it offers for
  // "orvelle reload --display " (zsh: what the script registers).
  std::string script;
  std::string expected;
};

TEST_F(CommandLineEndToEndTests, ShellCompletionsLoadAndCompleteTheRunningProgramsDisplayNames) {
  auto orvelle = launchProgram();
  const std::string connector = statusJson()["displays"][0]["connector"];
  ASSERT_FALSE(connector.empty());
  // The completion scripts are read from the source tree, relative to the test source folder.
  const std::string folder = std::string(ORVELLE_TEST_SOURCE_DIR) + "/../packaging/completions/";
  const ShellCase cases[] = {
      {"bash",
       "source " + folder + "orvelle.bash && COMP_WORDS=(orvelle reload --display '') && COMP_CWORD=3 && _orvelle && "
       "printf '%s\\n' \"${COMPREPLY[@]}\" && COMP_WORDS=(orvelle settings a) && COMP_CWORD=2 && _orvelle && echo \"${COMPREPLY[@]}\"",
       connector + "\nabout\n"},
      {"fish", "source " + folder + "orvelle.fish; and complete -C 'orvelle reload --display ' | cut -f1; and complete -C 'orvelle sett'",
       connector + "\nsettings\tOpen the settings\n"},
      {"zsh",
       "autoload -U compinit && compinit -u -D && source " + folder + "_orvelle && print -r -- ${_comps[orvelle]} && "
       "print -rl -- ${(f)\"$(orvelle displays 2>/dev/null | cut -f1)\"}",
       "_orvelle\n" + connector + "\n"},
  };
  auto variables = environment();
  // The binary's folder goes first on PATH, so scripts that call `orvelle displays` reach the
  // built program, which answers with the running instance's connector.
  const std::string programFolder = std::string(ORVELLE_BINARY).substr(0, std::string(ORVELLE_BINARY).rfind('/'));
  variables["PATH"] = programFolder + ":" + g_getenv("PATH");
  for (const ShellCase& shell : cases) {
    SCOPED_TRACE(shell.shell);
    // Each shell runs its script with -c and the same environment as the program.
    ChildProcess process({shell.shell, "-c", shell.script}, variables, shell.shell);
    const auto status = process.waitForExit(deadline);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << process.standardError();
    // For bash, the connector followed by "about", the completion of "settings a". For fish, the
    // connector followed by the "settings" command with its description. For zsh, the function
    // registered for orvelle followed by the connector.
    EXPECT_EQ(process.standardOutput(), shell.expected);
    // Loading a script must print no warnings at all.
    EXPECT_EQ(process.standardError(), "");
  }
  terminateCleanly(*orvelle);
}

}  // namespace
}  // namespace orvelle::testing
