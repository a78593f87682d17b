#!/usr/bin/env bash
# What a display covered by a full-screen window costs against the same page
# uncovered, and the first frame after uncovering, in one run: the real
# program on a 1920x1080 Xvfb screen under openbox, software rendering.
# Usage: bench/covered-display.sh [--measure-seconds N] [--settle-seconds N] [--rounds N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target CoveredDisplayBench -j 2 >/dev/null
runtime="$(mktemp -d /tmp/orvelle-runtime.XXXXXX)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export LIBGL_ALWAYS_SOFTWARE=1
exec dbus-run-session -- "$build/bench/CoveredDisplayBench" "$@"
