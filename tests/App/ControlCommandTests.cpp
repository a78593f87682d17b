/*
 * Checks that command-line arguments parse into a command, a plain launch or a usage error with
 * its exact message. It also checks that every verb the help text lists parses under that name.
 * Expected commands start from a default ControlCommand, with only the verb and the fields under
 * test changed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "App/ControlCommand.h"

namespace orvelle {
namespace {

ControlCommand command(ControlVerb verb) {
  ControlCommand result;
  result.verb = verb;
  return result;
}

// Takes the base by value, so each case edits its own copy and one command(...) result can seed
// several cases.
ControlCommand with(ControlCommand base, const std::function<void(ControlCommand&)>& change) {
  change(base);
  return base;
}

// An empty error is what a successful parse is expected to carry.
struct ParseCase {
  std::vector<std::string> arguments;
  ControlArguments::Kind kind;
  ControlCommand command;
  std::string error;
};

TEST(ControlCommandTests, ArgumentsMakeACommandALaunchOrAUsageError) {
  using Kind = ControlArguments::Kind;
  // Launch cases carry a default command that is never compared. Usage errors pin the whole
  // message text, so rewording a message means changing its case here.
  const ParseCase cases[] = {
      {{}, Kind::launch, {}, ""},
      {{"--gapplication-service"}, Kind::launch, {}, ""},
      {{"status"}, Kind::command, command(ControlVerb::status), ""},
      {{"status", "--json"}, Kind::command, with(command(ControlVerb::status), [](auto& c) { c.json = true; }), ""},
      {{"displays", "--json"}, Kind::command, with(command(ControlVerb::displays), [](auto& c) { c.json = true; }), ""},
      {{"reload", "--display", "DP-1"}, Kind::command, with(command(ControlVerb::reload), [](auto& c) { c.display = "DP-1"; }), ""},
      {{"reload", "--display=HDMI-A-1"}, Kind::command, with(command(ControlVerb::reload), [](auto& c) { c.display = "HDMI-A-1"; }), ""},
      {{"next"}, Kind::command, command(ControlVerb::next), ""},
      {{"next", "--display", "DP-1"}, Kind::command, with(command(ControlVerb::next), [](auto& c) { c.display = "DP-1"; }), ""},
      {{"previous", "--display=DP-1"}, Kind::command, with(command(ControlVerb::previous), [](auto& c) { c.display = "DP-1"; }), ""},
      {{"next", "2"}, Kind::usageError, {}, "'next' takes no argument '2'"},
      {{"set", "https://example.org", "--display", "DP-1"},
       Kind::command,
       with(command(ControlVerb::set),
            [](auto& c) {
              c.address = "https://example.org";
              c.display = "DP-1";
            }),
       ""},
      // An address that looks like an option follows "--".
      {{"set", "--", "-odd"}, Kind::command, with(command(ControlVerb::set), [](auto& c) { c.address = "-odd"; }), ""},
      {{"unset"}, Kind::command, command(ControlVerb::unset), ""},
      {{"settings", "about"}, Kind::command, with(command(ControlVerb::settings), [](auto& c) { c.pane = SettingsPane::about; }), ""},
      {{"settings"}, Kind::command, command(ControlVerb::settings), ""},
      {{"--help"}, Kind::command, command(ControlVerb::help), ""},
      {{"pause", "--help"}, Kind::command, command(ControlVerb::help), ""},
      {{"--version"}, Kind::command, command(ControlVerb::version), ""},
      {{"play"}, Kind::usageError, {}, "unknown command 'play'"},
      {{"--verbose"}, Kind::usageError, {}, "unknown option '--verbose'"},
      {{"set"}, Kind::usageError, {}, "set needs an address"},
      {{"set", "a", "b"}, Kind::usageError, {}, "set takes one address (quote an address with spaces)"},
      {{"pause", "--json"}, Kind::usageError, {}, "'pause' has no option '--json'"},
      {{"status", "--display", "DP-1"}, Kind::usageError, {}, "'status' has no option '--display'"},
      {{"reload", "--display"}, Kind::usageError, {}, "--display needs a display name"},
      {{"reload", "--display="}, Kind::usageError, {}, "--display needs a display name"},
      {{"settings", "colours"}, Kind::usageError, {}, "no pane 'colours' (general, wallpaper, about)"},
      {{"quit", "now"}, Kind::usageError, {}, "'quit' takes no argument 'now'"},
  };
  // Every case runs, since EXPECT checks do not stop the loop; a failure is reported with the
  // others still checked.
  for (const ParseCase& parse : cases) {
    std::string name;
    // The trace joins the arguments with a trailing space, so the empty case shows an empty name.
    for (const auto& argument : parse.arguments) name += argument + " ";
    SCOPED_TRACE(name);
    const ControlArguments parsed = parseControlArguments(parse.arguments);
    EXPECT_EQ(parsed.kind, parse.kind);
    // The command is compared only for a command result, since the other cases do not state what
    // the parsed command holds.
    if (parse.kind == Kind::command) {
      EXPECT_EQ(parsed.command, parse.command);
    }
    EXPECT_EQ(parsed.error, parse.error);
  }
}

TEST(ControlCommandTests, EverySubcommandIsParsedByTheNameTheHelpShows) {
  const std::string usage = controlUsageText();
  for (ControlVerb verb : allControlVerbs()) {
    const std::string name(controlVerbName(verb));
    SCOPED_TRACE(name);
    // The help must list each verb at the start of a line indented by two spaces, as in "\n
    // status".
    EXPECT_NE(usage.find("\n  " + name), std::string::npos);
    std::vector<std::string> arguments{name};
    // set alone is a usage error ("set needs an address"), so it is given one.
    if (verb == ControlVerb::set) arguments.emplace_back("https://example.org");
    const ControlArguments parsed = parseControlArguments(arguments);
    // ASSERT returns from the whole test on the first verb that fails to parse, printing its
    // error; the verbs after it go unchecked.
    ASSERT_EQ(parsed.kind, ControlArguments::Kind::command) << parsed.error;
    EXPECT_EQ(parsed.command.verb, verb);
  }
}

}  // namespace
}  // namespace orvelle
