#!/usr/bin/env bash
# The whole process tree's memory over 1000 pause/resume cycles of one 1920x1080
# wallpaper (the built-in page) on a virtual display, with its slope per cycle.
# Usage: bench/pause-resume-memory.sh [PauseResumeMemoryBench options]
#   --cycles N         cycles measured (default 1000), after --warm-up N (default 30)
#   --sample-every N   cycles between samples (default 20)
#   --hold-seconds S   time each state is held (default 0.1)
#   --pieces P         full | events | events-script | media | media-script | snapshot | mute | hide | frames |
#                      frames-script | unhidden | none | bare (what a cycle does)
#   --page URL         another page
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target PauseResumeMemoryBench -j 2 >/dev/null
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/orvelle-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- "$build/bench/PauseResumeMemoryBench" "$@"
