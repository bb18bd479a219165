#!/usr/bin/env bash
# The X11 savers with the test aids under a private Xvfb: the held frame on
# the screen equals flurvane-render's frame of the same size, time step and
# frame number, byte for byte.
# Usage: exact_frame_test.sh saver|xss   (RENDER in the environment)
source "$(dirname "$0")/lib.sh"
program=${1:?saver or xss}
# Frame 240 at step 0.1: sparks all over the screen, so the comparison
# checks every part of the picture.
STEP=0.1
HOLD=240

start_xvfb 800x600
"$RENDER" --size 800x600 --time-step $STEP --frames $HOLD --png "$WORK/expected.png" || fail "flurvane-render"
case $program in
saver) start SAVER env FLURVANE_TEST_TIME_STEP=$STEP FLURVANE_TEST_HOLD_FRAME=$HOLD "$FLURVANE" /s ;;
xss) start SAVER env FLURVANE_TEST_TIME_STEP=$STEP FLURVANE_TEST_HOLD_FRAME=$HOLD "$FLURVANE_XSS" --root ;;
*) fail "unknown program $program" ;;
esac

# The held frame: two screenshots in a row alike, with sparks.
shot "$WORK/screen.png"
held=no
for _ in $(seq 80); do
  sleep 0.25
  shot "$WORK/next.png"
  if gt "$(lit "$WORK/screen.png")" 0 && cmp -s <(convert "$WORK/screen.png" rgb:-) <(convert "$WORK/next.png" rgb:-); then
    held=yes
    break
  fi
  mv "$WORK/next.png" "$WORK/screen.png"
done
[ $held = yes ] || fail "no held frame on the screen"
cmp -s <(convert "$WORK/screen.png" rgb:-) <(convert "$WORK/expected.png" rgb:-) ||
  fail "the screen differs from flurvane-render's frame $HOLD"
running "$SAVER" || fail "the saver ended while holding its frame"
kill -TERM "$SAVER"
ends_within 5 "$SAVER" || fail "still running after SIGTERM"
echo "PASS: $program"
