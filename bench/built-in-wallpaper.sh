#!/usr/bin/env bash
# Processor use and distinct frames a second of the built-in wallpaper on a
# 1920x1080 virtual display with software rendering: the page as it was
# (bench/pages/built-in-before.html) and the page now, one after the other in
# one run, each playing and paused, then the page now in a bare WebKitGTK view.
# Usage: bench/built-in-wallpaper.sh [seconds per phase, default 20]
# ORVELLE_BENCH_SCREENSHOT=/tmp/shot saves /tmp/shot-playing.png, /tmp/shot-paused.png
# and /tmp/shot-compared-*.png for the page as it was.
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
  dbus-run-session -- "$build/bench/BuiltInWallpaperBench" --seconds "$seconds" \
  --compare-page "file://$root/bench/pages/built-in-before.html"
