#!/usr/bin/env bash
# sway 1.10 headless, two outputs at fractional and integer scale: the
# layer-shell overlay draws each output in its full pixel size (a buffer of
# round(logical size x scale) through wp_fractional_scale_v1 and
# wp_viewporter), the first exactly flurvane-render's frame.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
sway --version
start_sway "output HEADLESS-1 mode 1920x1080 scale 1.5" "output HEADLESS-2 mode 2560x1440 scale 2"
as_user swaymsg create_output >/dev/null || fail "create_output"
as_user swaymsg -t get_outputs | grep -q '"scale": 1.5' || fail "sway did not take scale 1.5"
start SAVER env WAYLAND_DEBUG=client "${AIDS[@]}" "$SAVER_BIN" /s 2> "$WORK/saver.log"
wait_drawn "$WORK/saver.log" 2 || saver_gone "before its held frame"
wait_held HEADLESS-1 "$WORK/o1.png" || fail "first output shows no held frame"
wait_held HEADLESS-2 "$WORK/o2.png" || fail "second output shows no held frame"
[ "$(size_of "$WORK/o1.png")" = 1920x1080 ] || fail "first output captured at $(size_of "$WORK/o1.png")"
[ "$(size_of "$WORK/o2.png")" = 2560x1440 ] || fail "second output captured at $(size_of "$WORK/o2.png")"
render 1920x1080 "$WORK/r1.png"
same_pixels "$WORK/o1.png" "$WORK/r1.png" || fail "scale 1.5: the output differs from flurvane-render --size 1920x1080"
gt "$(saturation "$WORK/o2.png")" 0.5 || fail "no coloured spark on the second output"
# Drawn in 2560x1440 pixels, not 1280x720 doubled.
convert "$WORK/o2.png" -sample 50% -sample 200% "$WORK/o2-blocks.png"
same_pixels "$WORK/o2.png" "$WORK/o2-blocks.png" && fail "second output drawn at half its pixel size"
expect_role "$WORK/saver.log" layer-shell yes yes
no_cursor_over HEADLESS-1 || fail "sway shows a cursor over the saver"
fractional "$WORK/saver.log" || fail "the saver did not take wp_fractional_scale_v1"
grep -q 'wp_viewport[@#][0-9]*\.set_destination(1280, 720)' "$WORK/saver.log" ||
  fail "the first output's viewport is not its logical 1280x720"
kill -TERM "$SAVER"
ends_within 5 "$SAVER" || fail "saver still running after SIGTERM"
[ "$(status_of "$SAVER")" = 0 ] || fail "exit status after SIGTERM"
echo "PASS: sway 1.10, scales 1.5 and 2"
