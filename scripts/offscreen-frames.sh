#!/usr/bin/env bash
# The ten stills scripts/run.sh writes where there is no display: every 30th
# frame from 490 to 760 of an 800x600 run, while the chain crosses the middle
# of the screen and its sparks are in every still (between passes the chain
# leaves the screen nearly black for a moment, which stills from those
# moments would show). tests/e2e/render counts the sparks' pixels in them.
#
# usage: scripts/offscreen-frames.sh FLURVANE-RENDER DIR [--raw]
set -euo pipefail
render=$1 out=$2 kind=--png-frames
[ "${3:-}" = --raw ] && kind=--raw-frames
mkdir -p "$out"
# Stills an older run left here under other numbers would mix with these.
rm -f "$out"/frame-[0-9][0-9][0-9][0-9].png "$out"/frame-[0-9][0-9][0-9][0-9].raw
"$render" --size 800x600 --time-step 0.0325 --frames 760 --first 490 --every 30 "$kind" "$out"
