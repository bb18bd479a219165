#!/usr/bin/env bash
# The X11 savers with the test aids under a private Xvfb: the held frame on
# the screen equals flurvane-render's frame of the same size, time step and
# frame number, byte for byte.
# With two screens the first screen's saver draws the default random stream
# (exactly a one-screen run's frame) and the second a stream of its own.
# Usage: exact_frame_test.sh saver|xss|two-screens   (RENDER in the environment)
source "$(dirname "$0")/lib.sh"
program=${1:?saver or xss}
# Frame 240 at step 0.1: sparks all over the screen, so the comparison
# checks every part of the picture.
STEP=0.1
HOLD=240

if [ "$program" = two-screens ]; then
  start_xvfb 800x600 -screen 1 800x600x24
else
  start_xvfb 800x600
fi
"$RENDER" --size 800x600 --time-step $STEP --frames $HOLD --png "$WORK/expected.png" || fail "flurvane-render"
case $program in
saver | two-screens) start SAVER env FLURVANE_TEST_TIME_STEP=$STEP FLURVANE_TEST_HOLD_FRAME=$HOLD "$FLURVANE" /s ;;
xss) start SAVER env FLURVANE_TEST_TIME_STEP=$STEP FLURVANE_TEST_HOLD_FRAME=$HOLD "$FLURVANE_XSS" --root ;;
*) fail "unknown program $program" ;;
esac

# held FILE: waits for the held frame, two screenshots in a row alike, with
# sparks, and leaves it in FILE.
held() {
  shot "$1"
  for _ in $(seq 80); do
    sleep 0.25
    shot "$WORK/next.png"
    if gt "$(lit "$1")" 0 && cmp -s <(convert "$1" rgb:-) <(convert "$WORK/next.png" rgb:-); then
      return 0
    fi
    mv "$WORK/next.png" "$1"
  done
  return 1
}
held "$WORK/screen.png" || fail "no held frame on the screen"
cmp -s <(convert "$WORK/screen.png" rgb:-) <(convert "$WORK/expected.png" rgb:-) ||
  fail "the screen differs from flurvane-render's frame $HOLD"
if [ "$program" = two-screens ]; then
  DISPLAY=${DISPLAY%.*}.1 held "$WORK/second.png" || fail "no held frame on the second screen"
  gt "$(lit "$WORK/second.png")" 0 || fail "the second screen has no sparks"
  cmp -s <(convert "$WORK/second.png" rgb:-) <(convert "$WORK/expected.png" rgb:-) &&
    fail "the second screen shows the first screen's picture"
fi
running "$SAVER" || fail "the saver ended while holding its frame"
kill -TERM "$SAVER"
ends_within 5 "$SAVER" || fail "still running after SIGTERM"
echo "PASS: $program"
