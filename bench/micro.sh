#!/usr/bin/env bash
# Micro-benchmarks (Google Benchmark): core paths with the test fakes, then the
# still-frame capture on a real 1920x1080 web view on a virtual display.
# Usage: bench/micro.sh [Google Benchmark options, e.g. --benchmark_repetitions=3]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target CoreBench StillFrameBench -j 2 >/dev/null
"$build/bench/CoreBench" "$@"
runtime="$(mktemp -d /tmp/orvelle-runtime.XXXXXX)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- "$build/bench/StillFrameBench" "$@" 2> >(grep -v '^dbus-daemon\[' >&2)
