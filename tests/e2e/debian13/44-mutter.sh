#!/usr/bin/env bash
# GNOME 48's mutter, nested in an Xvfb (one output window): no layer shell
# there, so the saver is a full-screen xdg_toplevel, and the Xvfb's picture
# is flurvane-render's frame exactly.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v mutter >/dev/null || skip "mutter is not installed"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
mutter --version | head -n1
start_session_bus
start_xvfb 1024x768
CAPTURE=xvfb
compositor "$WORK/mutter.log" DISPLAY="$XVFB" DBUS_SESSION_BUS_ADDRESS="$BUS" \
  mutter --nested --wayland --no-x11 --wayland-display wl-test
render 1024x768 "$WORK/r.png"
start SAVER env DBUS_SESSION_BUS_ADDRESS="$BUS" "${AIDS[@]}" "$SAVER_BIN" /s
wait_held screen "$WORK/m.png" || fail "no held frame under mutter: $(tail -5 "$WORK/mutter.log")"
same_pixels "$WORK/m.png" "$WORK/r.png" || fail "mutter shows another picture than flurvane-render's frame"
kill -TERM "$SAVER"
ends_within 5 "$SAVER" || fail "saver still running after SIGTERM"
[ "$(status_of "$SAVER")" = 0 ] || fail "exit status after SIGTERM"
compositor_alive || fail "mutter ended: $(tail -3 "$WORK/mutter.log")"
echo "PASS: mutter nested"
