#!/usr/bin/env bash
# Flurvane.scr on two monitors under Wine: each, span and primary.
#
# usage: run_monitor_tests.sh WORK_DIR BUILD_DIR
#
# Two monitors for Wine: Xephyr with +xinerama and two -screen options on a
# plain Xvfb gives one X screen whose Xinerama heads are the two monitors,
# and Wine's X11 driver with UseXRandR=N takes its monitor list from
# Xinerama (with RandR it sees Xephyr's one RandR output). The monitors:
# 1280x720 at 0,0 (the primary) and 1024x768 right of it at 1280,0.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 WORK_DIR BUILD_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
build=$(cd "$2" && pwd)
source "$here/lib.sh"

started=()
cleanup() {
  for p in "${started[@]}"; do kill "$p" 2>/dev/null; done
  wineserver -k 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

start_display() {  # start_display FILE COMMAND...: the display number in FILE
  local file=$1 i; shift
  rm -f "$file"
  exec 7> "$file"
  "$@" -displayfd 7 -nolisten tcp -noreset > "$file.log" 2>&1 &
  started+=("$!")
  exec 7>&-
  for i in $(seq 100); do [ -s "$file" ] && return 0; sleep 0.1; done
  return 1
}

rm -rf "$WINEPREFIX"
start_display "$work/host-display" Xvfb -screen 0 2400x900x24 || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n1 "$work/host-display") start_display "$work/display" \
  Xephyr -screen 1280x720 -screen 1024x768 +xinerama || { echo "Xephyr did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
wineboot --init > "$work/wineboot.log" 2>&1
wineserver -w
wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N /f > /dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1
wineserver -k; wineserver -w

probe=$build/tests/e2e/wine/wine_probe.exe
mkdir -p "$work/scr"
cp "$build/hosts/win32/Flurvane.scr" "$work/scr/"
scr=$work/scr/Flurvane.scr
ini=$work/scr/Flurvane.ini

alive() { kill -0 "$1" 2>/dev/null; }
gone_within() {  # gone_within PID SECONDS
  local i
  for i in $(seq $(($2 * 10))); do alive "$1" || return 0; sleep 0.1; done
  ! alive "$1"
}
stays_for() { sleep "$2"; alive "$1"; }
coloured() {  # coloured FILE GEOMETRY
  convert "$1" -crop "$2" +repage -fx '(max(r,max(g,b))-min(r,min(g,b)))>0.25' -format '%[fx:round(mean*w*h)]' info:
}
left=1280x720+0+0
right=1024x768+1280+0
# Up to 30 s for sparks in GEOMETRY (the chain starts in each saver's corner
# and spreads at its first span change).
wait_lit() {  # wait_lit FILE GEOMETRY
  local i
  for i in $(seq 30); do
    sleep 1
    import -window root "$1" 2>/dev/null
    [ "$(coloured "$1" "$2")" -gt 20 ] && return 0
  done
  return 1
}
start_mode() {  # start_mode MODE: sets $scr_pid
  printf '[Display]\r\nMonitors=%s\r\n' "$1" > "$ini"
  wine "$scr" /s > /dev/null 2>&1 &
  scr_pid=$!
  started+=("$scr_pid")
}
# The saver's visible windows, sorted and joined by ";", once they are
# WANT (a window is made off the screen and then moved on), up to 15 s.
windows() {  # windows WANT
  local i out
  for i in $(seq 30); do
    out=$(wine "$probe" windows Flurvane_Main 2>/dev/null | tr -d '\r' | sort | tr '\n' ';')
    [ "$out" = "$1" ] && break
    sleep 0.5
  done
  printf '%s' "$out"
}
end_saver() {
  wine "$probe" close Flurvane_Main > /dev/null 2>&1
  gone_within "$scr_pid" 15
}

render=$build/hosts/offscreen/flurvane-render.exe
# The test aids: the renderer's frame 240 at step 0.1, held. Frame 240 has
# sparks all over the picture, so an exact comparison checks all of it.
aids=(env FLURVANE_TEST_TIME_STEP=0.1 FLURVANE_TEST_HOLD_FRAME=240)
render_frame() {  # render_frame WxH STREAM FILE: the raw frame (bottom line first, B G R X) as a picture
  wine "$render" --size "$1" --time-step 0.1 --frames 240 --stream "$2" --raw "$(winepath -w "$work/frame.raw")" \
    > /dev/null 2>&1 && convert -size "$1" -depth 8 bgra:"$work/frame.raw" -flip -alpha off "$3"
}
same_crop() {  # same_crop SHOT GEOMETRY PICTURE: the shot's part is the picture, byte for byte
  convert "$1" -crop "$2" +repage -alpha off rgb:"$work/a.rgb" && convert "$3" -alpha off rgb:"$work/b.rgb" &&
    cmp -s "$work/a.rgb" "$work/b.rgb"
}
# Up to 30 s for the held frame: two shots a second apart that are alike.
wait_held() {  # wait_held FILE
  local i
  import -window root "$1" 2>/dev/null
  for i in $(seq 30); do
    sleep 1
    import -window root "$work/next.png" 2>/dev/null
    if [ "$(coloured "$1" 2304x768+0+0)" -gt 100 ] && cmp -s <(convert "$1" rgb:-) <(convert "$work/next.png" rgb:-); then
      return 0
    fi
    mv "$work/next.png" "$1"
  done
  return 1
}
start_held() {  # start_held MODE: sets $scr_pid
  printf '[Display]\r\nMonitors=%s\r\n' "$1" > "$ini"
  "${aids[@]}" wine "$scr" /s > /dev/null 2>&1 &
  scr_pid=$!
  started+=("$scr_pid")
}

echo "== two monitors"
monitors=$(wine "$probe" monitors 2>/dev/null | tr -d '\r' | tr '\n' ';')
check "Wine lists two monitors ($monitors)" test "$monitors" = "0 0 1280 720 primary;1280 0 1024 768;"

# each: a window and a saver on each monitor, the second on its own stream.
# The pointer rests on the primary before the saver starts, so the first
# position the saver sees is that one.
xdotool mousemove 600 300
start_mode each
want="0 0 1280 720;1280 0 1024 768;"
got=$(windows "$want")
check "each: one window per monitor ($got)" test "$got" = "$want"
check "each: sparks on the primary" wait_lit "$work/each.png" "$left"
check "each: sparks on the second monitor" wait_lit "$work/each.png" "$right"
# The pointer across the seam with only x changing, then back: one position
# for both windows, so this is a move along x. Then one in both ends it.
xdotool mousemove 601 300; sleep 0.5
xdotool mousemove 600 300; sleep 0.5
xdotool mousemove 1500 300; sleep 0.5
xdotool mousemove 1900 300; sleep 0.5
xdotool mousemove 600 300
check "each: a move across the seam that keeps y keeps it running" stays_for "$scr_pid" 2
# 1880 is x 600 in the second window's own pixels, the first position's x:
# only virtual-screen positions see that this move changes both.
xdotool mousemove 1880 400
check "each: a move in both coordinates onto the other monitor ends it" gone_within "$scr_pid" 15

# span: today's one window over the virtual screen.
start_mode span
got=$(windows "0 0 2304 768;")
check "span: one window over both monitors ($got)" test "$got" = "0 0 2304 768;"
check "span: sparks" wait_lit "$work/span.png" 2304x768+0+0
end_saver

# primary: the primary animated, a black window on the other.
start_mode primary
got=$(windows "$want")
check "primary: a window on each monitor ($got)" test "$got" = "$want"
check "primary: sparks on the primary" wait_lit "$work/primary.png" "$left"
sleep 3
import -window root "$work/primary.png" 2>/dev/null
check "primary: the second monitor stays black" test "$(coloured "$work/primary.png" "$right")" = 0
xdotool mousemove 1500 500; sleep 0.3; xdotool click 1
check "primary: a click on the black monitor ends it" gone_within "$scr_pid" 15

# The same under the test aids, against the renderer's frames.
render_frame 1280x720 0 "$work/r-left.png"
render_frame 1024x768 1 "$work/r-right.png"
render_frame 2304x768 0 "$work/r-span.png"
convert "$work/r-span.png" -crop 1280x720+0+0 +repage "$work/r-span-left.png"
convert "$work/r-span.png" -crop 1024x768+1280+0 +repage "$work/r-span-right.png"
start_held each
if wait_held "$work/held-each.png"; then
  check "each: the primary holds flurvane-render's 1280x720 frame" same_crop "$work/held-each.png" "$left" "$work/r-left.png"
  check "each: the second holds the 1024x768 frame of stream 1" same_crop "$work/held-each.png" "$right" "$work/r-right.png"
else
  fail "each: no held frame"
fi
end_saver
start_held span
if wait_held "$work/held-span.png"; then
  check "span: the primary's part of the 2304x768 frame" same_crop "$work/held-span.png" "$left" "$work/r-span-left.png"
  check "span: the second monitor's part too" same_crop "$work/held-span.png" "$right" "$work/r-span-right.png"
else
  fail "span: no held frame"
fi
end_saver
start_held primary
if wait_held "$work/held-primary.png"; then
  check "primary: the primary holds the 1280x720 frame" same_crop "$work/held-primary.png" "$left" "$work/r-left.png"
  check "primary: the second stays black" test "$(coloured "$work/held-primary.png" "$right")" = 0
else
  fail "primary: no held frame"
fi
end_saver

finish
