#!/usr/bin/env bash
# The main job: install what building and running the Linux programs needs
# (scripts/packages/run-*.txt), build them (Release, no tests, in
# build/programs), and run the saver.
#
# With an X display, runs `flurvane /s` full screen (move the mouse or click
# to leave). Without one, renders a short animation offscreen to PNG files
# and says where they are. Extra arguments go to flurvane instead of /s.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/setup.sh run
cmake --preset programs >/dev/null
cmake --build --preset programs -j "$(nproc)"

bin=build/programs/hosts
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/linux/flurvane" ]; then
  echo "Running the saver full screen. Move the mouse or click to leave."
  # Status 1 is flurvane's "cannot open the display": fall through to the
  # offscreen frames below.
  status=0
  "$bin/linux/flurvane" "${@:-/s}" || status=$?
  [ "$status" -eq 1 ] || exit "$status"
fi

out=out/frames
mkdir -p "$out"
echo "No display here: rendering the animation offscreen instead."
for frames in 60 120 180 240 300 360 420 480 540 600; do
  "$bin/offscreen/flurvane-render" --size 800x600 --time-step 0.0325 --frames "$frames" \
    --png "$out/frame-$(printf '%04d' "$frames").png"
done
echo "Wrote 10 frames (800x600, every 60th frame up to 600) to $(pwd)/$out/"
