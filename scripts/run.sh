#!/usr/bin/env bash
# The main job: install what building and running the Linux programs needs
# (scripts/packages/run-*.txt), build them (Release, no tests, in
# build/programs), and run the saver.
#
# With an X display, runs `flurvane /s` full screen (move the mouse
# diagonally or click; keys do not end it). Without one, renders a short animation offscreen to PNG files
# and says where they are. Extra arguments go to flurvane instead of /s.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/setup.sh run
cmake --preset programs >/dev/null
cmake --build --preset programs -j "$(nproc)"

bin=build/programs/hosts
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/linux/flurvane" ]; then
  echo "Running the saver full screen. To leave it, move the mouse diagonally or click; keys do not end it."
  # Status 1 is flurvane's "cannot open the display": fall through to the
  # offscreen frames below.
  status=0
  "$bin/linux/flurvane" "${@:-/s}" || status=$?
  [ "$status" -eq 1 ] || exit "$status"
fi

out=out/frames
mkdir -p "$out"
echo "No display here: rendering the animation offscreen instead."
# Stills an older run left here under other numbers would mix with these.
rm -f "$out"/frame-[0-9][0-9][0-9][0-9].png
# One run, ten stills: every 60th frame from frame 600, when the chain has
# left its corner and the screen is full of sparks, to frame 1140.
"$bin/offscreen/flurvane-render" --size 800x600 --time-step 0.0325 --frames 1140 --first 600 --every 60 \
  --png-frames "$out"
echo "Wrote 10 frames (800x600, every 60th frame from 600 to 1140) to $(pwd)/$out/"
