#!/usr/bin/env bash
# Memory of the real program over 100 playlist rotations (orvelle next) of a
# folder of 1920x1080 pictures on a virtual display, with its slope per rotation.
# Usage: bench/playlist-rotation.sh [--rotations N] [--warm-up N] [--sample-every N] [--pictures N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target PlaylistRotationBench -j 2 >/dev/null
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/orvelle-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
exec "$build/bench/PlaylistRotationBench" "$@"
