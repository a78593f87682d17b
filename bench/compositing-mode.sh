#!/usr/bin/env bash
# Processor and memory of the built-in page and a busy canvas page with the web
# compositing mode on and off, on a 1920x1080 virtual display with software
# rendering; then screenshots of WebGL, video and CSS 3D pages in each mode.
# Usage: bench/compositing-mode.sh [seconds per phase, default 20] [screenshot folder, default /tmp/orvelle-compositing]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELLE_BUILD_DIR:-$root/build}"
seconds="${1:-20}"
shots="${2:-/tmp/orvelle-compositing}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target CompositingModeBench -j 2 >/dev/null
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/orvelle-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$shots"
pages="$(mktemp -d /tmp/orvelle-pages.XXXXXX)"
trap 'rm -rf "$pages"' EXIT
cp "$root"/bench/pages/{busy-canvas,css-3d,webgl,video}.html "$pages/"
# A short looping WebM for the video page, made with GStreamer's test source.
/usr/bin/python3 - "$pages/video.webm" <<'PY' || echo "no video made: the video page shows an empty player"
import sys
import gi
gi.require_version("Gst", "1.0")
from gi.repository import Gst
Gst.init(None)
pipeline = Gst.parse_launch("videotestsrc num-buffers=150 pattern=ball ! video/x-raw,width=640,height=360,framerate=30/1 "
                            "! vp8enc deadline=1 ! webmmux ! filesink location=" + sys.argv[1])
pipeline.set_state(Gst.State.PLAYING)
message = pipeline.get_bus().timed_pop_filtered(Gst.CLOCK_TIME_NONE, Gst.MessageType.EOS | Gst.MessageType.ERROR)
pipeline.set_state(Gst.State.NULL)
sys.exit(0 if message.type == Gst.MessageType.EOS else 1)
PY
run() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$build/bench/CompositingModeBench" "$@"
}
echo "== processor and memory"
run --seconds "$seconds" "file://$root/resources/BuiltInWallpaper.html" "file://$pages/busy-canvas.html"
echo "== screenshots in $shots"
run --seconds 1 --warm-up 4 --screenshots "$shots/page" "file://$pages/webgl.html" "file://$pages/video.html" "file://$pages/css-3d.html"
