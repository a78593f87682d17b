#!/usr/bin/env bash
# The program's own processor cost of showing the same page on X11 (Xvfb) and
# on a private headless sway with one and two outputs, all 1920x1080 with
# software rendering, and the ratios per output, in one run.
# Usage: bench/wayland-presentation.sh [WaylandPresentationBench options]
#   --measure-seconds N   each measurement (default 20)
#   --settle-seconds N    after the windows are up (default 10)
#   --page PATH           the page shown (default bench/pages/steady-6fps.html)
#   --perf-folder DIR     also record the main thread with perf into DIR/<phase>.data
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target WaylandPresentationBench -j 2 >/dev/null
runtime="$(mktemp -d /tmp/orvelle-runtime.XXXXXX)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export LIBGL_ALWAYS_SOFTWARE=1
"$build/bench/WaylandPresentationBench" "$@"
