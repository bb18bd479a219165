#!/usr/bin/env bash
# labwc 0.8 headless (the compositor of Raspberry Pi OS): the layer-shell
# overlay covers the output in its full pixel size once wlr-randr sets it
# (1920x1080 at scale 1.5: exactly flurvane-render's frame) with no cursor
# over it, moved or not, and a movement in both axes, from labwc's virtual
# pointer, ends it.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v labwc >/dev/null || skip "labwc is not installed"
labwc --version
"${AS_USER[@]}" mkdir -p "$WORK/config/labwc"
compositor "$WORK/labwc.log" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  labwc -C "$WORK/config/labwc"
as_user wlr-randr --output HEADLESS-1 --custom-mode 1920x1080 --scale 1.5 || fail "wlr-randr could not set the size"
start_pointer
# A pointer that has never moved: labwc still sends the saver's surface the
# pointer's entry, and the saver hides the cursor (labwc draws its cursor
# even where a seat has no pointer at all, which no client can hide: a
# session always has one).
start SAVER "${AIDS[@]}" "$SAVER_BIN" /s
wait_held HEADLESS-1 "$WORK/l0.png" || fail "no held frame under labwc (the pointer unmoved)"
no_cursor_over HEADLESS-1 || fail "labwc shows its cursor over the saver (the pointer never moved)"
kill -TERM "$SAVER"; ends_within 5 "$SAVER" || fail "saver still running after SIGTERM"
pointer move 100 100
start SAVER env WAYLAND_DEBUG=client "${AIDS[@]}" "$SAVER_BIN" /s 2> "$WORK/saver.log"
wait_drawn "$WORK/saver.log" 1 || saver_gone "before its held frame"
wait_held HEADLESS-1 "$WORK/l.png" || fail "no held frame under labwc"
[ "$(size_of "$WORK/l.png")" = 1920x1080 ] || fail "captured at $(size_of "$WORK/l.png")"
render 1920x1080 "$WORK/r.png"
same_pixels "$WORK/l.png" "$WORK/r.png" || fail "labwc shows another picture than flurvane-render's frame"
expect_role "$WORK/saver.log" layer-shell yes yes
no_cursor_over HEADLESS-1 || fail "labwc shows its cursor over the saver"
# The saver's reference is where the pointer first meets its surface (at
# 100,100 or, if labwc waits for a movement, 100,101): moves along y keep
# it either way.
pointer move 100 101; running "$SAVER" || fail "saver ended on a move along y"
pointer move 100 400; running "$SAVER" || fail "saver ended on a second move along y"
pointer move 500 400
ends_within 5 "$SAVER" || fail "saver still running after a move in both axes"
[ "$(status_of "$SAVER")" = 0 ] || fail "exit status after the move"
echo "PASS: labwc"
