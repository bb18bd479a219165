#!/usr/bin/env bash
# KDE Plasma 6's kwin_wayland: nested in an Xvfb (its X11 back end, one
# 1024x768 output window), the saver takes the layer shell, the window's
# picture is flurvane-render's frame exactly, and the pointer ends it; then `kwin_wayland --virtual`
# as a start-and-end check (nothing to capture there).
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v kwin_wayland >/dev/null || skip "kwin_wayland is not installed"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
kwin_wayland --version
start_session_bus
start_xvfb 1024x768
CAPTURE=xvfb
# QPainter: kwin's software compositing, which copies the saver's pixels.
compositor "$WORK/kwin.log" DBUS_SESSION_BUS_ADDRESS="$BUS" KWIN_COMPOSE=Q QT_QPA_PLATFORM=wayland \
  kwin_wayland --x11-display "$XVFB" --socket wl-test --width 1024 --height 768 --no-lockscreen --no-global-shortcuts
nested_window
[ "$XSIZE" = 1024x768 ] || fail "kwin's output window is $XSIZE"
render 1024x768 "$WORK/r.png"
start SAVER env WAYLAND_DEBUG=client DBUS_SESSION_BUS_ADDRESS="$BUS" "${AIDS[@]}" "$SAVER_BIN" /s 2> "$WORK/saver.log"
wait_drawn "$WORK/saver.log" 1 || saver_gone "before its held frame"
wait_held screen "$WORK/k.png" || fail "no held frame under kwin: $(tail -5 "$WORK/kwin.log")"
[ "$(size_of "$WORK/k.png")" = 1024x768 ] || fail "captured at $(size_of "$WORK/k.png")"
same_pixels "$WORK/k.png" "$WORK/r.png" || fail "kwin shows another picture than flurvane-render's frame"
expect_role "$WORK/saver.log" layer-shell yes yes
# The pointer, moved in the Xvfb, reaches the saver through kwin.
pointer_ends_saver
kill -TERM "$COMPOSITOR_PID"; ends_within 5 "$COMPOSITOR_PID" || fail "kwin did not end"
WAYLAND_NAME= XWINDOW=

compositor "$WORK/kwin-virtual.log" DBUS_SESSION_BUS_ADDRESS="$BUS" KWIN_COMPOSE=Q \
  kwin_wayland --virtual --socket wl-test --width 1024 --height 768 --no-lockscreen --no-global-shortcuts
start SAVER env DBUS_SESSION_BUS_ADDRESS="$BUS" "$SAVER_BIN" /s
sleep 2
running "$SAVER" || saver_gone "under kwin --virtual"
kill -TERM "$SAVER"
ends_within 5 "$SAVER" || fail "saver still running after SIGTERM (virtual)"
[ "$(status_of "$SAVER")" = 0 ] || fail "exit status after SIGTERM (virtual)"
compositor_alive || fail "kwin --virtual ended: $(tail -3 "$WORK/kwin-virtual.log")"
echo "PASS: kwin_wayland nested and virtual"
