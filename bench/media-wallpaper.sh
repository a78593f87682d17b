#!/usr/bin/env bash
# A 1080p video as the wallpaper against gst-launch-1.0's playbin playing the
# same file on the same screen, alternating in one run; the wallpaper paused;
# a picture as the wallpaper. The real program on a private 1920x1080 Xvfb,
# software rendering, private buses with dbusmock's logind.
# Usage: bench/media-wallpaper.sh [--video-seconds N] [--measure-seconds N] [--settle-seconds N] [--rounds N] [--picture-seconds N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target MediaWallpaperBench -j 2 >/dev/null
runtime="$(mktemp -d /tmp/orvelle-runtime.XXXXXX)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export LIBGL_ALWAYS_SOFTWARE=1
exec dbus-run-session -- "$build/bench/MediaWallpaperBench" "$@"
