#!/usr/bin/env bash
# The main job: install what is needed, build, and run the saver.
#
# With an X display, runs `flurvane /s` full screen (move the mouse or click
# to leave). Without one, renders a short animation offscreen to PNG files
# and says where they are. Extra arguments go to flurvane instead of /s.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

bin=build/default/hosts
if [ -n "${DISPLAY:-}" ] && [ -x "$bin/linux/flurvane" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Running the saver full screen. Move the mouse or click to leave."
  exec "$bin/linux/flurvane" "${@:-/s}"
fi

out=out/frames
mkdir -p "$out"
echo "No X display here: rendering the animation offscreen instead."
for frames in 60 120 180 240 300 360 420 480 540 600; do
  "$bin/offscreen/flurvane-render" --size 800x600 --time-step 0.0325 --frames "$frames" \
    --png "$out/frame-$(printf '%04d' "$frames").png"
done
echo "Wrote 10 frames (800x600, every 60th frame up to 600) to $(pwd)/$out/"
