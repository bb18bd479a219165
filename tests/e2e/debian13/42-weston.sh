#!/usr/bin/env bash
# weston 14 headless with its kiosk shell (no layer shell): the saver's
# full-screen xdg_toplevel shows flurvane-render's frame exactly; then the
# X11 saver (FLURVANE_BACKEND=x11) through weston's Xwayland, exactly too.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v weston-screenshooter >/dev/null || skip "weston-screenshooter is not installed"
weston --version
CAPTURE=weston
compositor "$WORK/weston.log" weston --backend=headless --renderer=pixman --shell=kiosk --socket=wl-test \
  --width=1024 --height=768 --idle-time=0 --debug --xwayland
for _ in $(seq 100); do
  XNAME=$(grep -o 'listening on display :[0-9]*' "$WORK/weston.log" | grep -o ':[0-9]*' | head -n1)
  [ -n "$XNAME" ] && break
  sleep 0.05
done
[ -n "$XNAME" ] || fail "weston started no Xwayland: $(tail -5 "$WORK/weston.log")"
render 1024x768 "$WORK/r.png"

start SAVER env WAYLAND_DEBUG=client "${AIDS[@]}" "$SAVER_BIN" /s 2> "$WORK/saver.log"
wait_drawn "$WORK/saver.log" 1 || saver_gone "before its held frame"
wait_held screen "$WORK/w.png" || fail "no held frame under weston"
same_pixels "$WORK/w.png" "$WORK/r.png" || fail "weston shows another picture than flurvane-render's frame"
expect_role "$WORK/saver.log" xdg-toplevel no no
kill -TERM "$SAVER"
ends_within 5 "$SAVER" || fail "saver still running after SIGTERM"
[ "$(status_of "$SAVER")" = 0 ] || fail "exit status after SIGTERM"

# Xwayland's display starts on demand: the X11 saver's window appears on
# the screen and the compositor survives it.
start SAVER env FLURVANE_BACKEND=x11 "${AIDS[@]}" "$SAVER_BIN" /s
wait_held screen "$WORK/x.png" || fail "no held frame from the X11 saver under Xwayland"
compositor_alive || fail "weston ended: $(tail -3 "$WORK/weston.log")"
same_pixels "$WORK/x.png" "$WORK/r.png" || fail "the X11 saver under Xwayland differs from flurvane-render's frame"
kill -TERM "$SAVER"
ends_within 5 "$SAVER" || fail "X11 saver still running after SIGTERM"
[ "$(status_of "$SAVER")" = 0 ] || fail "X11 saver exit status after SIGTERM"
compositor_alive || fail "weston ended after the X11 saver"
echo "PASS: weston 14 kiosk, xdg-shell and Xwayland"
