/*
 * Turns the program's arguments into a ControlArguments, driven by one table of verbs that also
 * feeds the --help text, verb names and the verb list. parseControlArguments reads the first
 * argument as a global option or a verb. It then walks the rest for --json, --display, "--" and
 * positionals, accepting each option only where the verb's table entry allows it. Last, it checks
 * the positionals by verb. The other functions say which verbs are answered locally or work
 * without the running program, and build the translated help and error text.
 */
#include "App/ControlCommand.h"

#include <sstream>

#include "Foundation/Translation.h"

namespace orvelle {

namespace {

// takesJson and takesDisplay decide whether the parser accepts --json or --display after this
// verb; otherwise that option falls through to the "has no option" usage error.
struct VerbEntry {
  ControlVerb verb;
  std::string_view name;
  bool takesJson;
  bool takesDisplay;
  // How it is typed (command and option names stay as they are in every language).
  std::string_view synopsis;
  // What it does, marked for translation.
  const char* description;
};

// The order here is the order of --help and of allControlVerbs. help and version have no entry, so
// entryFor finds nothing for them and controlVerbName gives an empty name.
constexpr VerbEntry verbEntries[] = {
    // TRANSLATORS: what each subcommand does, in `orvelle --help`. ADDRESS, NAME and PANE are written as in the synopsis
    // before it; keep each short (the text starts at column 29 of an 80-column terminal).
    {ControlVerb::status, "status", true, false, "status [--json]", N_("what plays, why it pauses, each display's page")},
    {ControlVerb::pause, "pause", false, false, "pause", N_("pause the wallpaper")},
    {ControlVerb::resume, "resume", false, false, "resume", N_("resume a paused wallpaper")},
    {ControlVerb::toggle, "toggle", false, false, "toggle", N_("pause or resume, as the tray menu does")},
    {ControlVerb::reload, "reload", false, true, "reload [--display NAME]", N_("reload the page (of one display)")},
    {ControlVerb::next, "next", false, true, "next [--display NAME]", N_("show the playlist's next wallpaper (of one display)")},
    {ControlVerb::previous, "previous", false, true, "previous [--display NAME]", N_("show the playlist's previous wallpaper")},
    {ControlVerb::on, "on", false, false, "on", N_("turn the wallpaper on")},
    {ControlVerb::off, "off", false, false, "off", N_("turn the wallpaper off")},
    {ControlVerb::interact, "interact", false, false, "interact", N_("start or stop interacting with the page")},
    {ControlVerb::set, "set", false, true, "set ADDRESS [--display NAME]", N_("show ADDRESS (on one display)")},
    {ControlVerb::unset, "unset", false, true, "unset [--display NAME]", N_("back to the shared address")},
    {ControlVerb::displays, "displays", true, false, "displays [--json]", N_("the displays and their names")},
    {ControlVerb::settings, "settings", false, false, "settings [PANE]", N_("open the settings (general, wallpaper, about)")},
    {ControlVerb::quit, "quit", false, false, "quit", N_("quit Orvelle")},
};

// "  synopsis   description": descriptions line up after the synopses, and a
// synopsis too long for the column keeps two spaces before its description.
std::string helpLine(std::string_view synopsis, const char* description) {
  // Two leading spaces plus a 26-wide column put every description after 28 characters: "pause"
  // (5) gets 21 spaces. "set ADDRESS [--display NAME]" (28) is too long for the column and gets
  // only two.
  constexpr std::size_t column = 26;
  std::string line = "  " + std::string(synopsis);
  line += std::string(synopsis.size() < column ? column - synopsis.size() : 2, ' ');
  // The table holds strings marked with N_ but not translated, so they are translated here, when
  // the text is built.
  return line + _(description) + "\n";
}

// Linear search of the table; nullptr for a verb with no entry (help, version).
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
  // No arguments means a plain launch: the default ControlArguments has Kind::launch.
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
  // Checked after --help and --version, so any other leading dash is an unknown option, even a
  // lone "-".
  if (first.rfind('-', 0) == 0) return usageError(withValues(_("unknown option '%s'"), {first}));
  const VerbEntry* verb = nullptr;
  // The loop does not stop at a match; with unique names the last match is the only one.
  for (const VerbEntry& entry : verbEntries) {
    if (entry.name == first) verb = &entry;
  }
  if (!verb) return usageError(withValues(_("unknown command '%s'"), {first}));
  command.verb = verb->verb;

  std::vector<std::string> positionals;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // --help after the verb drops whatever was parsed so far. Errors met earlier in the loop have
    // already returned, but positional errors come later: "set a b --help" shows help.
    if (argument == "--help" || argument == "-h") {
      command = ControlCommand{};
      command.verb = ControlVerb::help;
      return commandOf(command);
    }
    // --json on a verb without takesJson reaches the dash branch below and is refused as an option
    // the verb lacks.
    if (argument == "--json" && verb->takesJson) {
      command.json = true;
    } else if (verb->takesDisplay && (argument == "--display" || argument.rfind("--display=", 0) == 0)) {
      std::string name;
      if (argument == "--display") {
        if (index + 1 >= arguments.size()) return usageError(_("--display needs a display name"));
        // The next argument is taken as the name even if it starts with a dash: "--display --json"
        // names a display "--json". A repeated --display keeps the last one.
        name = arguments[++index];
      } else {
        // 10 is the length of "--display="; "--display=" alone leaves an empty name and is refused
        // below.
        name = argument.substr(10);
      }
      if (name.empty()) return usageError(_("--display needs a display name"));
      command.display = name;
    } else if (argument == "--") {
      // Everything after "--" is positional, so "set -- -odd" sets the address "-odd".
      positionals.insert(positionals.end(), arguments.begin() + static_cast<std::ptrdiff_t>(index) + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return usageError(withValues(_("'%s' has no option '%s'"), {first, argument}));
    } else {
      positionals.push_back(argument);
    }
  }

  // set needs exactly one positional, settings takes zero or one, and every other verb takes none.
  if (command.verb == ControlVerb::set) {
    if (positionals.empty()) return usageError(_("set needs an address"));
    if (positionals.size() > 1) return usageError(_("set takes one address (quote an address with spaces)"));
    command.address = positionals.front();
  } else if (command.verb == ControlVerb::settings) {
    if (positionals.size() > 1) return usageError(_("settings takes at most one pane"));
    if (!positionals.empty()) {
      command.pane = settingsPaneFromRawValue(positionals.front());
      // An unknown pane name gives an empty optional and becomes a usage error.
      if (!command.pane) return usageError(controlUnknownPaneText(positionals.front()));
    }
  } else if (!positionals.empty()) {
    // Only the first extra argument is named in the error.
    return usageError(withValues(_("'%s' takes no argument '%s'"), {first, positionals.front()}));
  }
  return commandOf(command);
}

std::string_view controlVerbName(ControlVerb verb) {
  const VerbEntry* entry = entryFor(verb);
  return entry ? entry->name : std::string_view();
}

const std::vector<ControlVerb>& allControlVerbs() {
  // Built once, on the first call, from the table's order.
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
  text << _("Usage: orvelle [COMMAND [OPTIONS]]") << "\n"
       << _("Shows a web page as the desktop wallpaper. Without a command, starts Orvelle\n"
            "or opens the settings of the running one.")
       << "\n\n"
       << _("Commands:") << "\n";
  for (const VerbEntry& entry : verbEntries) text << helpLine(entry.synopsis, entry.description);
  // These option strings are N_-marked and translated inside helpLine like the table's
  // descriptions.
  text << "\n" << _("Options:") << "\n" << helpLine("-h, --help", N_("show this text")) << helpLine("--version", N_("show the version"))
       << "\n"
       // TRANSLATORS: NAME is written as in the synopses above; 'orvelle displays' is a command and stays as it is.
       << _("NAME is a display's connector (DP-1), its name as 'orvelle displays' shows it,\n"
            "or its identifier. Exit status: 0 done, 1 refused, 2 usage error, 3 Orvelle is\n"
            "not running, 4 no web page sandbox can be made on this system.")
       << "\n";
  return text.str();
}

std::string controlUsageHintText() { return _("Try 'orvelle --help' for more information."); }

std::string controlUnknownPaneText(const std::string& pane) {
  // TRANSLATORS: general, wallpaper and about are the names the command line takes; they stay as they are.
  return withValues(_("no pane '%s' (general, wallpaper, about)"), {pane});
}

}  // namespace orvelle
