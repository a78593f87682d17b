#include "App/ControlCommand.h"

#include <sstream>

namespace orvelle {

namespace {

struct VerbEntry {
  ControlVerb verb;
  std::string_view name;
  bool takesJson;
  bool takesDisplay;
  std::string_view synopsis;
};

constexpr VerbEntry verbEntries[] = {
    {ControlVerb::status, "status", true, false, "status [--json]           what plays, why it pauses, each display's page"},
    {ControlVerb::pause, "pause", false, false, "pause                     pause the wallpaper"},
    {ControlVerb::resume, "resume", false, false, "resume                    resume a paused wallpaper"},
    {ControlVerb::toggle, "toggle", false, false, "toggle                    pause or resume, as the tray menu does"},
    {ControlVerb::reload, "reload", false, true, "reload [--display NAME]   reload the page (of one display)"},
    {ControlVerb::next, "next", false, true, "next [--display NAME]     show the playlist's next wallpaper (of one display)"},
    {ControlVerb::previous, "previous", false, true, "previous [--display NAME] show the playlist's previous wallpaper"},
    {ControlVerb::on, "on", false, false, "on                        turn the wallpaper on"},
    {ControlVerb::off, "off", false, false, "off                       turn the wallpaper off"},
    {ControlVerb::interact, "interact", false, false, "interact                  start or stop interacting with the page"},
    {ControlVerb::set, "set", false, true, "set ADDRESS [--display NAME]  show ADDRESS (on one display)"},
    {ControlVerb::unset, "unset", false, true, "unset [--display NAME]    back to the shared address"},
    {ControlVerb::displays, "displays", true, false, "displays [--json]         the displays and their names"},
    {ControlVerb::settings, "settings", false, false, "settings [PANE]           open the settings (general, wallpaper, about)"},
    {ControlVerb::quit, "quit", false, false, "quit                      quit Orvelle"},
};

const VerbEntry* entryFor(ControlVerb verb) {
  for (const VerbEntry& entry : verbEntries) {
    if (entry.verb == verb) return &entry;
  }
  return nullptr;
}

ControlArguments usageError(std::string error) {
  ControlArguments result;
  result.kind = ControlArguments::Kind::usageError;
  result.error = std::move(error);
  return result;
}

ControlArguments commandOf(ControlCommand command) {
  ControlArguments result;
  result.kind = ControlArguments::Kind::command;
  result.command = std::move(command);
  return result;
}

}  // namespace

ControlArguments parseControlArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  const std::string& first = arguments.front();
  // GApplication's own options start or reach the program as before.
  if (first.rfind("--gapplication-", 0) == 0) return {};
  ControlCommand command;
  if (first == "--help" || first == "-h" || first == "help") {
    command.verb = ControlVerb::help;
    return commandOf(command);
  }
  if (first == "--version") {
    command.verb = ControlVerb::version;
    return commandOf(command);
  }
  if (first.rfind('-', 0) == 0) return usageError("unknown option '" + first + "'");
  const VerbEntry* verb = nullptr;
  for (const VerbEntry& entry : verbEntries) {
    if (entry.name == first) verb = &entry;
  }
  if (!verb) return usageError("unknown command '" + first + "'");
  command.verb = verb->verb;

  std::vector<std::string> positionals;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (argument == "--help" || argument == "-h") {
      command = ControlCommand{};
      command.verb = ControlVerb::help;
      return commandOf(command);
    }
    if (argument == "--json" && verb->takesJson) {
      command.json = true;
    } else if (verb->takesDisplay && (argument == "--display" || argument.rfind("--display=", 0) == 0)) {
      std::string name;
      if (argument == "--display") {
        if (index + 1 >= arguments.size()) return usageError("--display needs a display name");
        name = arguments[++index];
      } else {
        name = argument.substr(10);
      }
      if (name.empty()) return usageError("--display needs a display name");
      command.display = name;
    } else if (argument == "--") {
      positionals.insert(positionals.end(), arguments.begin() + static_cast<std::ptrdiff_t>(index) + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return usageError("'" + first + "' has no option '" + argument + "'");
    } else {
      positionals.push_back(argument);
    }
  }

  if (command.verb == ControlVerb::set) {
    if (positionals.empty()) return usageError("set needs an address");
    if (positionals.size() > 1) return usageError("set takes one address (quote an address with spaces)");
    command.address = positionals.front();
  } else if (command.verb == ControlVerb::settings) {
    if (positionals.size() > 1) return usageError("settings takes at most one pane");
    if (!positionals.empty()) {
      command.pane = settingsPaneFromRawValue(positionals.front());
      if (!command.pane) return usageError("no pane '" + positionals.front() + "' (general, wallpaper, about)");
    }
  } else if (!positionals.empty()) {
    return usageError("'" + first + "' takes no argument '" + positionals.front() + "'");
  }
  return commandOf(command);
}

std::string_view controlVerbName(ControlVerb verb) {
  const VerbEntry* entry = entryFor(verb);
  return entry ? entry->name : std::string_view();
}

const std::vector<ControlVerb>& allControlVerbs() {
  static const std::vector<ControlVerb> verbs = [] {
    std::vector<ControlVerb> all;
    for (const VerbEntry& entry : verbEntries) all.push_back(entry.verb);
    return all;
  }();
  return verbs;
}

bool isAnsweredLocally(ControlVerb verb) { return verb == ControlVerb::help || verb == ControlVerb::version; }

bool worksWithoutRunningProgram(ControlVerb verb) {
  return verb == ControlVerb::set || verb == ControlVerb::unset || verb == ControlVerb::on || verb == ControlVerb::off;
}

std::string controlUsageText() {
  std::ostringstream text;
  text << "Usage: orvelle [COMMAND [OPTIONS]]\n"
          "Shows a web page as the desktop wallpaper. Without a command, starts Orvelle\n"
          "or opens the settings of the running one.\n\nCommands:\n";
  for (const VerbEntry& entry : verbEntries) text << "  " << entry.synopsis << "\n";
  text << "\nOptions:\n"
          "  -h, --help                show this text\n"
          "  --version                 show the version\n"
          "\nNAME is a display's connector (DP-1), its name as 'orvelle displays' shows it,\n"
          "or its identifier. Exit status: 0 done, 1 refused, 2 usage error, 3 Orvelle is\n"
          "not running, 4 no web page sandbox can be made on this system.\n";
  return text.str();
}

}  // namespace orvelle
