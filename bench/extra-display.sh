#!/usr/bin/env bash
# What each extra display costs: 1, 2 and 4 renderers of the same page on one
# 7680x1080 virtual screen, the pages sharing a web process and a process each.
# Usage: bench/extra-display.sh [ExtraDisplayBench options]
#   --settle-seconds S   time after every page loaded (default 10)
#   --measure-seconds S  processor measured over (default 20)
#   --page URL           another page (default: the built-in one)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target ExtraDisplayBench -j 2 >/dev/null
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/orvelle-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 7680x1080x24 -nolisten tcp -noreset" \
  dbus-run-session -- "$build/bench/ExtraDisplayBench" "$@"
