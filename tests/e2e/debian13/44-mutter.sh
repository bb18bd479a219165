#!/usr/bin/env bash
# GNOME 48's mutter, nested in an Xvfb (one output window): no layer shell
# there, so the saver is a full-screen xdg_toplevel, and the window's
# picture is flurvane-render's frame exactly. A click in the Xvfb ends it;
# pointer motion from the Xvfb's XTest does not reach mutter's clients in
# this nested mode (its buttons do), so movement is not checked here.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v mutter >/dev/null || skip "mutter is not installed"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
mutter --version | head -n1
start_session_bus
start_xvfb 1024x768
CAPTURE=xvfb
compositor "$WORK/mutter.log" DISPLAY="$XVFB" DBUS_SESSION_BUS_ADDRESS="$BUS" \
  mutter --nested --wayland --no-x11 --wayland-display wl-test
nested_window
note "mutter's output window: $XSIZE"
start SAVER env WAYLAND_DEBUG=client DBUS_SESSION_BUS_ADDRESS="$BUS" "${AIDS[@]}" "$SAVER_BIN" /s 2> "$WORK/saver.log"
wait_drawn "$WORK/saver.log" 1 || saver_gone "before its held frame"
wait_held screen "$WORK/m.png" || fail "no held frame under mutter: $(tail -5 "$WORK/mutter.log")"
[ "$(size_of "$WORK/m.png")" = "$XSIZE" ] || fail "captured at $(size_of "$WORK/m.png"), not $XSIZE"
render "$XSIZE" "$WORK/r.png"
same_pixels "$WORK/m.png" "$WORK/r.png" || fail "mutter shows another picture than flurvane-render's frame"
expect_role "$WORK/saver.log" xdg-toplevel yes no
as_user DISPLAY="$XVFB" xdotool click 1 || fail "xdotool click"
ends_within 5 "$SAVER" || fail "the saver still runs after a click"
[ "$(status_of "$SAVER")" = 0 ] || fail "exit status after the click"
compositor_alive || fail "mutter ended: $(tail -3 "$WORK/mutter.log")"
echo "PASS: mutter nested"
