#!/usr/bin/env bash
# The real program against its budgets on a private 1920x1080 virtual display,
# a private session bus and a private system bus with a mock logind: memory at
# start, after a minute and over pause/resume cycles; processor use playing,
# paused and in a bare WebKitGTK view.
# Usage: bench/application-budget.sh [ApplicationBudgetBench options]
#   --measure-seconds N   each processor measurement (default 60)
#   --cycle-minutes N     pause/resume cycles (default 10)
#   --hold-seconds N      time each state is held after the program reports it (default 0.5)
#   --no-bare-view        skip the bare WebKitGTK comparison
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target ApplicationBudgetBench -j 2 >/dev/null
runtime="$(mktemp -d /tmp/orvelle-runtime.XXXXXX)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export LIBGL_ALWAYS_SOFTWARE=1
"$build/bench/ApplicationBudgetBench" "$@"
