#!/usr/bin/env bash
# Processor use of a page that ignores "pause" (a Worker busy 4 ms of every 50 ms)
# in one 1920x1080 wallpaper, playing then paused, with software rendering.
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
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- "$build/bench/BuiltInWallpaperBench" --seconds "$seconds" --no-bare-view \
  --page "file://$root/bench/pages/busy-worker.html"
