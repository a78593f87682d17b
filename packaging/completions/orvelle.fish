# fish completion for orvelle: subcommands, settings panes and the names of
# the displays the running Orvelle shows.
set -l commands status pause resume toggle reload next previous on off interact set unset displays settings quit

function __orvelle_displays
    orvelle displays 2>/dev/null | cut -f1
end

complete -c orvelle -f
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a status -d "What plays, why it pauses, each display's page"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a pause -d "Pause the wallpaper"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a resume -d "Resume a paused wallpaper"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a toggle -d "Pause or resume"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a reload -d "Reload the page"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a next -d "The playlist's next wallpaper"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a previous -d "The playlist's previous wallpaper"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a on -d "Turn the wallpaper on"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a off -d "Turn the wallpaper off"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a interact -d "Start or stop interacting with the page"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a set -d "Show an address"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a unset -d "Back to the shared address"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a displays -d "The displays and their names"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a settings -d "Open the settings"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -a quit -d "Quit Orvelle"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -l help -d "Show the help"
complete -c orvelle -n "not __fish_seen_subcommand_from $commands" -l version -d "Show the version"
complete -c orvelle -n "__fish_seen_subcommand_from status displays" -l json -d "Print JSON"
complete -c orvelle -n "__fish_seen_subcommand_from reload next previous set unset" -l display -x -a "(__orvelle_displays)" -d "One display"
complete -c orvelle -n "__fish_seen_subcommand_from settings" -a "general wallpaper about"
