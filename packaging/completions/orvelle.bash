# bash completion for orvelle: subcommands, settings panes and the names of
# the displays the running Orvelle shows (asked from it as they are typed).
_orvelle_displays() {
  orvelle displays 2>/dev/null | cut -f1
}

_orvelle() {
  local cur="${COMP_WORDS[COMP_CWORD]}"
  local prev="${COMP_WORDS[COMP_CWORD-1]}"
  local IFS=$'\n'
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W $'status\npause\nresume\ntoggle\nreload\nnext\nprevious\non\noff\ninteract\nset\nunset\ndisplays\nsettings\nquit\n--help\n--version' -- "$cur"))
    return
  fi
  if [ "$prev" = "--display" ]; then
    COMPREPLY=($(compgen -W "$(_orvelle_displays)" -- "$cur"))
    return
  fi
  case "${COMP_WORDS[1]}" in
    status|displays) COMPREPLY=($(compgen -W '--json' -- "$cur")) ;;
    reload|next|previous|set|unset) COMPREPLY=($(compgen -W '--display' -- "$cur")) ;;
    settings) [ "$COMP_CWORD" -eq 2 ] && COMPREPLY=($(compgen -W $'general\nwallpaper\nabout' -- "$cur")) ;;
  esac
}
complete -F _orvelle orvelle
