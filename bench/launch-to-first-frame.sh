#!/usr/bin/env bash
# Launch to first frame of two builds in one run, as a ratio.
# Usage: bench/launch-to-first-frame.sh BEFORE_PROGRAM [ROUNDS, default 7]
# BEFORE_PROGRAM "bare" is the built-in page in a bare WebKitGTK window.
# (the after program is this tree's build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
before="$1"
rounds="${2:-7}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target LaunchToFirstFrameBench BareWebWindow orvelle -j 2 >/dev/null
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/orvelle-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
exec "$build/bench/LaunchToFirstFrameBench" "$before" "$build/orvelle" --rounds "$rounds"
