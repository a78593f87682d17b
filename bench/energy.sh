#!/usr/bin/env bash
# What measuring energy costs, and the energy monitor's live reports of the real
# program playing and paused, on a private 1920x1080 virtual display with private
# buses and a mock logind.
# Usage: bench/energy.sh [--calls N] [--report-seconds N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target EnergyBench -j 2 >/dev/null
runtime="$(mktemp -d /tmp/orvelle-runtime.XXXXXX)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export LIBGL_ALWAYS_SOFTWARE=1
"$build/bench/EnergyBench" "$@"
