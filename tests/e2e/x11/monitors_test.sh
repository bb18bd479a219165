#!/usr/bin/env bash
# The monitor modes on an X display of two monitors of different sizes, an
# 800x600 and a 640x480 side by side in one 1440x600 root (start_monitors). With
# the test aids each monitor's held frame is flurvane-render's frame of that
# size on the monitor's random stream: the first (the primary) stream 0,
# the second stream 1.
# screen-change: a screen resized through RandR (xrandr -s on a resizable
# Xephyr) moves the saver's window to the new size, and it draws on.
# xss-resized: flurvane-xss in a window over the first monitor only draws
# one saver in it; the window grown over both monitors, it draws one per
# monitor again from the start, each exact.
# wallpaper-covered: under openbox and xcompmgr, a window maximized on the
# second monitor stops that monitor's wallpaper only.
# Usage: monitors_test.sh each|span|primary|xss|xss-resized|wallpaper|screen-change|wallpaper-covered
#        (FLURVANE, FLURVANE_XSS, PROBE, RENDER in the environment)
source "$(dirname "$0")/lib.sh"
mode=${1:?each, span, primary, xss, xss-resized, wallpaper, screen-change or wallpaper-covered}
STEP=0.1
HOLD=240
AIDS=(FLURVANE_TEST_TIME_STEP=$STEP FLURVANE_TEST_HOLD_FRAME=$HOLD)

if [ "$mode" = screen-change ]; then
  start_xvfb 1200x900
  : > "$WORK/xephyr-fd"
  start XEPHYR Xephyr -resizeable -screen 800x600 -nolisten tcp -noreset -displayfd 3 \
    3>"$WORK/xephyr-fd" 2>"$WORK/Xephyr.log"
  await_display "$WORK/xephyr-fd" "$XEPHYR" Xephyr
  start SAVER "$FLURVANE" /s
  win=$("$PROBE" find Flurvane_Main 5000) || fail "no saver window"
  size() { xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
  [ "$(size)" = 800x600 ] || fail "the saver window is $(size), not 800x600"
  xrandr -s 640x480 2>/dev/null || fail "xrandr -s 640x480"
  for _ in $(seq 40); do [ "$(size)" = 640x480 ] && break; sleep 0.05; done
  [ "$(size)" = 640x480 ] || fail "the saver window is $(size) after the screen became 640x480"
  sleep 0.5
  running "$SAVER" || fail "the saver ended when the screen changed"
  shot "$WORK/after.png"
  gt "$(lit "$WORK/after.png")" 0 || fail "nothing drawn after the screen changed"
  kill -TERM "$SAVER"
  ends_within 5 "$SAVER" || fail "still running after SIGTERM"
  echo "PASS: $mode"
  exit 0
fi

start_monitors 800x600 640x480

if [ "$mode" = wallpaper-covered ]; then
  start WM openbox --sm-disable
  start COMPOSITOR xcompmgr
  sleep 0.5
  start WALL "$FLURVANE" --wallpaper
  "$PROBE" find Flurvane 3000 >/dev/null || fail "no wallpaper window"
  # The wallpaper's windows by their place: +0+0 and +800+0.
  wall_at() { xwininfo -root -tree | awk -v at="$1" '/"Flurvane"/ && $0 ~ at { print $1; exit }'; }
  left=$(wall_at "[+]0[+]0 *$"); right=$(wall_at "[+]800[+]0 *$")
  [ -n "$left" ] && [ -n "$right" ] || fail "not one wallpaper window per monitor: $(xwininfo -root -tree | grep Flurvane)"
  make_window NORMAL --title Normal --size 200x150
  xdotool windowmove "$NORMAL" 900 100 || fail "cannot move the window to the second monitor"
  sleep 0.3
  "$PROBE" wm-state "$NORMAL" on MAXIMIZED_VERT MAXIMIZED_HORZ || fail "maximize request"
  for _ in $(seq 40); do xprop -id "$NORMAL" _NET_WM_STATE | grep -q MAXIMIZED_HORZ && break; sleep 0.05; done
  sleep 0.3
  "$PROBE" damage "$left" 1500 > "$WORK/left" &
  drawn=$("$PROBE" damage "$right" 1500)
  wait $!
  echo "maximized on the second monitor: first monitor $(cat "$WORK/left") frames, second $drawn in 1.5 s"
  [ "$drawn" = 0 ] || fail "the covered monitor's wallpaper drew $drawn frames"
  [ "$(cat "$WORK/left")" -ge 15 ] || fail "the other monitor's wallpaper drew only $(cat "$WORK/left") frames"
  kill -TERM "$WALL"
  ends_within 5 "$WALL" || fail "still running after SIGTERM"
  echo "PASS: $mode"
  exit 0
fi

# Its INI goes beside it, in the scratch folder: the mode is read there.
cp "$FLURVANE" "$WORK/flurvane"
printf '[Display]\r\nMonitors=%s\r\n' "$([ "$mode" = wallpaper ] || [ "$mode" = xss ] && echo each || echo "$mode")" \
  > "$WORK/Flurvane.ini"

render() {  # render WxH STREAM FILE
  "$RENDER" --size "$1" --stream "$2" --time-step $STEP --frames $HOLD --png "$3" || fail "flurvane-render $1"
}
rgb() { convert "$@" rgb:-; }

# held FILE: waits for the held frame on the whole root, two screenshots in
# a row alike with sparks, and leaves it in FILE.
held() {
  shot "$1"
  for _ in $(seq 80); do
    sleep 0.25
    shot "$WORK/next.png"
    gt "$(lit "$1")" 0 && cmp -s <(rgb "$1") <(rgb "$WORK/next.png") && return 0
    mv "$WORK/next.png" "$1"
  done
  return 1
}

# monitor FILE N: monitor N's part of the root screenshot FILE.
monitor() {
  case $2 in
  1) convert "$1" -crop 800x600+0+0 +repage "$WORK/m1.png" ;;
  2) convert "$1" -crop 640x480+800+0 +repage "$WORK/m2.png" ;;
  esac
}

case $mode in
each | primary) start SAVER env "${AIDS[@]}" "$WORK/flurvane" /s ;;
span) start SAVER env "${AIDS[@]}" "$WORK/flurvane" /s ;;
xss) start SAVER env "${AIDS[@]}" HOME="$WORK" "$FLURVANE_XSS" --root ;;
xss-resized)
  make_window TARGET --size 800x600
  start SAVER env "${AIDS[@]}" HOME="$WORK" "$FLURVANE_XSS" --window-id "$TARGET"
  held "$WORK/before.png" || fail "no held frame in the window over one monitor"
  monitor "$WORK/before.png" 1
  render 800x600 0 "$WORK/r1.png"
  cmp -s <(rgb "$WORK/m1.png") <(rgb "$WORK/r1.png") || fail "the window over one monitor differs from its frame"
  "$PROBE" resize "$TARGET" 1440 600 || fail "resize"
  sleep 0.5
  ;;
wallpaper) start SAVER env "${AIDS[@]}" "$WORK/flurvane" --wallpaper ;;
*) fail "unknown mode $mode" ;;
esac

held "$WORK/screen.png" || fail "no held frame on the screen"
[ "$(identify -format %wx%h "$WORK/screen.png")" = 1440x600 ] || fail "the root is not 1440x600"
case $mode in
each | xss | xss-resized | wallpaper)
  render 800x600 0 "$WORK/r1.png"
  render 640x480 1 "$WORK/r2.png"
  monitor "$WORK/screen.png" 1; monitor "$WORK/screen.png" 2
  cmp -s <(rgb "$WORK/m1.png") <(rgb "$WORK/r1.png") || fail "the first monitor differs from its frame"
  cmp -s <(rgb "$WORK/m2.png") <(rgb "$WORK/r2.png") || fail "the second monitor differs from its frame on stream 1"
  ;;
span)
  # Today's one saver across the root, byte for byte.
  render 1440x600 0 "$WORK/r.png"
  cmp -s <(rgb "$WORK/screen.png") <(rgb "$WORK/r.png") || fail "the span differs from the root's frame"
  ;;
primary)
  render 800x600 0 "$WORK/r1.png"
  monitor "$WORK/screen.png" 1; monitor "$WORK/screen.png" 2
  cmp -s <(rgb "$WORK/m1.png") <(rgb "$WORK/r1.png") || fail "the primary monitor differs from its frame"
  [ "$(lit "$WORK/m2.png")" = 0 ] || fail "the second monitor is not black"
  ;;
esac
# The saver's windows are exactly the monitors' rectangles (each, primary)
# or their bounding box (span): none reaches past its monitor.
case $mode in
each | primary | span)
  places=$(xwininfo -root -tree | awk '/"Flurvane_Main"/ { print $(NF - 1) }' | sort | tr '\n' ' ')
  want="640x480+800+0 800x600+0+0 "; [ "$mode" = span ] && want="1440x600+0+0 "
  [ "$places" = "$want" ] || fail "the saver's windows are $places, not $want"
  ;;
esac
case $mode in
each | primary)
  [ "$("$PROBE" count Flurvane_Main)" = 2 ] || fail "not one saver window per monitor"
  # A window mapped over the first monitor is covered again: the saver's
  # window on the other monitor, above it in the stacking order, is no
  # locker to stay under.
  top=$("$PROBE" top)
  make_window PLAIN --size 320x240
  covered=no
  for _ in $(seq 20); do
    now=$("$PROBE" top)
    [ "$now" != "$PLAIN" ] && [ "$now" != "$top" ] && { covered=yes; break; }
    sleep 0.1
  done
  [ $covered = yes ] || fail "the first monitor's saver did not cover a window mapped above it"
  kill -TERM "$PLAIN_PID"; wait "$PLAIN_PID" || true
  # The pointer is judged in root pixels, one last position for every
  # window: a move across the seam that changes only x does not end it,
  # a move in both coordinates then does.
  xdotool mousemove 700 300; sleep 0.3
  xdotool mousemove 900 300; sleep 0.5
  running "$SAVER" || fail "a move across the seam in x only ended the saver"
  xdotool mousemove 950 350
  ends_within 5 "$SAVER" || fail "a move in both coordinates did not end the saver"
  ;;
*)
  running "$SAVER" || fail "ended while holding its frame"
  kill -TERM "$SAVER"
  ends_within 5 "$SAVER" || fail "still running after SIGTERM"
  ;;
esac
echo "PASS: $mode"
