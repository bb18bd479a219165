#!/usr/bin/env bash
# Prints the saver's time to first frame, frames per second and CPU per cent
# of one core for the saver and for Xvfb.
# Usage: measure.sh WxH SECONDS
source "$(dirname "$0")/lib.sh"
start_xvfb "${1:-1920x1080}"
sleep 0.5
note "flurvane /s at ${1:-1920x1080} for ${2:-15} s"
"$PROBE" measure "${2:-15}" --server-pid "$XVFB_PID" -- "$FLURVANE" /s || fail "measure"
