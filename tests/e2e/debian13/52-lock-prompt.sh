#!/usr/bin/env bash
# The lock's prompt reaches the screen over a held frame: flurvane --lock
# under sway 1.10 with the test aids holding frame 240, so no spark changes
# anything any more; a key typed shows its dot at once all the same, and
# nothing outside the prompt changes.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v wtype >/dev/null || skip "wtype is not installed"
typed() { as_user wtype -k Shift_L "$@" || fail "wtype $*"; }
# wait_still OUTPUT FILE: captures until two in a row are the same (10 s at most).
wait_still() {
  capture "$1" "$2"
  for _ in $(seq 40); do
    sleep 0.25
    capture "$1" "$WORK/next.png"
    same_pixels "$2" "$WORK/next.png" && return 0
    mv "$WORK/next.png" "$2"
  done
  return 1
}
# The picture outside the prompt's place (360x260 in the middle of 1024x768).
outside() { convert "$1" -fill black -draw "rectangle 332,254 691,513" "$2"; }

start_sway
start LOCK env FLURVANE_TEST_TIME_STEP=0.1 FLURVANE_TEST_HOLD_FRAME=240 "$SAVER_BIN" --lock
wait_still HEADLESS-1 "$WORK/held.png" || fail "no held frame under the lock"
gt "$(saturation "$WORK/held.png")" 0.5 || fail "the held frame shows no sparks"
typed -k a
sleep 0.5
wait_still HEADLESS-1 "$WORK/typed.png" || fail "no still picture after the key"
same_pixels "$WORK/held.png" "$WORK/typed.png" && fail "the key typed over the held frame did not reach the screen"
outside "$WORK/held.png" "$WORK/held-out.png"
outside "$WORK/typed.png" "$WORK/typed-out.png"
same_pixels "$WORK/held-out.png" "$WORK/typed-out.png" || fail "the key changed the picture outside the prompt"
typed -k b
sleep 0.5
wait_still HEADLESS-1 "$WORK/typed2.png" || fail "no still picture after the second key"
same_pixels "$WORK/typed.png" "$WORK/typed2.png" && fail "the second key did not reach the screen"
kill -KILL "$LOCK"
kill -TERM "$COMPOSITOR_PID"; ends_within 5 "$COMPOSITOR_PID" || fail "sway did not end"
echo "PASS: the prompt over a held frame"
