#!/usr/bin/env bash
# The main job: install what building and running the Linux programs needs
# (scripts/packages/run-*.txt), build them (Release, no tests, in
# build/programs), and run the saver.
#
# With an X or Wayland display, runs `flurvane /s` full screen (move the
# mouse diagonally or click; keys do not end it). Without one, renders ten
# stills of the animation offscreen to PNG files and says where they are.
# Extra arguments go to flurvane instead of /s. The package manager's and the
# build's output go to out/logs/; a step that fails shows its log's tail.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
logs=out/logs
mkdir -p "$logs"

quietly() {  # quietly NAME COMMAND...: the command's output into out/logs/NAME.log
  local log=$logs/$1.log; shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "run: failed: $*; the whole output is in $(pwd)/$log" >&2
    exit 1
  fi
}

scripts/setup.sh run
echo "run: building the programs in build/programs (log: $(pwd)/$logs/build.log)"
quietly build bash -c 'cmake --preset programs && cmake --build --preset programs -j "$(nproc)"'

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
echo "No display here: rendering the animation offscreen instead."
scripts/offscreen-frames.sh "$bin/offscreen/flurvane-render" "$out"
echo "Wrote 10 frames (800x600, every 30th frame from 490 to 760) to $(pwd)/$out/"
