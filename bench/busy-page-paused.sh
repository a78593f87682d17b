#!/usr/bin/env bash
# Processor use, playing then paused, of one 1920x1080 wallpaper with software
# rendering, for three cases in one run: a page that ignores "pause" (a Worker
# busy 4 ms of every 50 ms, a main-thread interval, animation frames) as the
# program runs it (its web process is stopped once it keeps working while
# paused), the same page with nothing stopped, and a page doing the same work
# that stops it on "pause".
# Usage: bench/busy-page-paused.sh [seconds per phase, default 15]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
seconds="${1:-15}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target BuiltInWallpaperBench -j 2 >/dev/null
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/orvelle-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1
run() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session -- "$build/bench/BuiltInWallpaperBench" --seconds "$seconds" --no-bare-view "$@" 2>/dev/null
}
echo "== page that ignores \"pause\", as the program runs it"
run --page "file://$root/bench/pages/busy-worker.html"
echo
echo "== the same page, nothing stopped"
run --page "file://$root/bench/pages/busy-worker.html" --no-freezer
echo
echo "== page that stops its work on \"pause\""
run --page "file://$root/bench/pages/cooperative-worker.html"
