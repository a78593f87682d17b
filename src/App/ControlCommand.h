#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Settings/SettingsPane.h"

namespace orvelle {

// What a script asks of Orvelle, one verb per subcommand of the program.
enum class ControlVerb { status, pause, resume, toggle, reload, next, previous, on, off, interact, set, unset, displays, settings, quit, help, version };

// The exit statuses a script can rely on.
enum class ControlExitStatus : int {
  done = 0,
  // Refused, with one line on stderr saying why.
  refused = 1,
  usage = 2,
  // The command needs the running program and there is none.
  notRunning = 3,
  // The program itself could not start: no web page sandbox can be made here.
  sandboxUnavailable = 4,
};

struct ControlCommand {
  ControlVerb verb = ControlVerb::status;
  bool json = false;
  // --display NAME: an identifier, a connector or a title as `displays` lists it.
  std::optional<std::string> display;
  // set's address, as typed.
  std::string address;
  std::optional<SettingsPane> pane;

  bool operator==(const ControlCommand&) const = default;
};

// What the program's arguments (after its name) ask for.
struct ControlArguments {
  enum class Kind {
    // No subcommand: start, or reach the running program as a second launch does.
    launch,
    command,
    usageError,
  };
  Kind kind = Kind::launch;
  ControlCommand command;
  // For a usage error: one line saying what is wrong.
  std::string error;
};

ControlArguments parseControlArguments(const std::vector<std::string>& arguments);

// The subcommand's name as typed ("status"); empty for help and version.
std::string_view controlVerbName(ControlVerb verb);
// Every subcommand, in the order --help lists them (for completions too).
const std::vector<ControlVerb>& allControlVerbs();

// Whether the verb is answered without asking the running program.
bool isAnsweredLocally(ControlVerb verb);
// Whether the verb can change the stored preferences when nothing runs.
bool worksWithoutRunningProgram(ControlVerb verb);

// The --help text.
std::string controlUsageText();
// "Try 'orvelle --help'." after a usage error, in the person's language.
std::string controlUsageHintText();
// The usage error for a pane the command line does not know.
std::string controlUnknownPaneText(const std::string& pane);

}  // namespace orvelle
