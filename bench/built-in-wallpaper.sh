#!/usr/bin/env bash
# Processor use of the built-in wallpaper on a 1920x1080 virtual display with
# software rendering: playing, paused, and the same page in a bare WebKitGTK view.
# Usage: bench/built-in-wallpaper.sh [seconds per phase, default 20]
# ORVELLE_BENCH_SCREENSHOT=/tmp/shot saves /tmp/shot-playing.png and /tmp/shot-paused.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
seconds="${1:-20}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target BuiltInWallpaperBench -j 2 >/dev/null
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/orvelle-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- "$build/bench/BuiltInWallpaperBench" --seconds "$seconds"
