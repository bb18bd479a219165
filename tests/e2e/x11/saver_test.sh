#!/usr/bin/env bash
# End-to-end cases of the flurvane saver window under a private Xvfb.
# Usage: saver_test.sh CASE
source "$(dirname "$0")/lib.sh"
case_name=${1:?case}

start_saver() {  # start_saver ARGS...: $SAVER is its pid, once its window is up
  start SAVER "$FLURVANE" "$@"
  "$PROBE" find Flurvane_Main 5000 > /dev/null || fail "no Flurvane_Main window"
}

expect_running() { running "$SAVER" || fail "saver ended: $*"; }
expect_ended() {
  ends_within 5 "$SAVER" || fail "saver still running: $*"
  [ "$(status_of "$SAVER")" = 0 ] || fail "saver exit status not 0"
}

case $case_name in
sparks)
  # Coloured sparks after a second; the animation is measured as it runs.
  start_xvfb 1024x768
  start_saver /s
  sleep 1.5
  shot "$WORK/s.png"
  gt "$(lit "$WORK/s.png")" 0 || fail "screen is all black"
  gt "$(saturation "$WORK/s.png")" 0.5 || fail "no coloured pixel"
  # Past the first span change (frame 155) the chain leaves the corner.
  left=no
  for _ in $(seq 20); do
    shot "$WORK/later.png"
    convert "$WORK/later.png" -crop 924x668+100+100 +repage "$WORK/inner.png"
    if gt "$(lit "$WORK/inner.png")" 0; then left=yes; break; fi
    sleep 0.5
  done
  [ $left = yes ] || fail "the chain never left the top-left corner"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  "$PROBE" measure 3 -- "$FLURVANE" /s || fail "measure"
  ;;
axis-moves)
  # The first movement records; moves that keep x or y keep it running;
  # a move changing both ends it.
  start_xvfb 800x600
  start_saver /s
  sleep 0.5
  xdotool mousemove 100 100; sleep 0.3; expect_running "first movement"
  xdotool mousemove 400 100; sleep 0.3; expect_running "move along x"
  xdotool mousemove 100 500; sleep 0.3; expect_running "move along y"
  xdotool mousemove 100 100; sleep 0.3; expect_running "back to the reference"
  xdotool mousemove 101 101
  expect_ended "move in both coordinates"
  ;;
click-and-keys)
  # Keys never end it; any button does.
  start_xvfb 800x600
  start_saver /s
  sleep 0.5
  xdotool key a space Escape Return; sleep 0.5; expect_running "keys"
  xdotool click 3
  expect_ended "right click"
  ;;
empty-command-line)
  # No arguments: movement is ignored, the cursor stays visible, a click ends it.
  start_xvfb 800x600
  start_saver
  sleep 0.5
  xdotool mousemove 10 10; sleep 0.2; xdotool mousemove 300 400; sleep 0.3
  expect_running "movement with an empty command line"
  [ "$("$PROBE" cursor)" = visible ] || fail "cursor hidden with an empty command line"
  xdotool click 1
  expect_ended "click"
  ;;
cursor)
  # The cursor image is empty while /s runs and visible again after it.
  start_xvfb 800x600
  xdotool mousemove 400 300
  [ "$("$PROBE" cursor)" = visible ] || fail "no cursor before the saver"
  start_saver /s
  sleep 0.5
  [ "$("$PROBE" cursor)" = empty ] || fail "cursor visible while the saver runs"
  xdotool click 1
  expect_ended "click"
  [ "$("$PROBE" cursor)" = visible ] || fail "cursor not restored"
  ;;
single-instance)
  # A second /s ends at once beside the first, and beside a settings dialog.
  start_xvfb 800x600
  start_saver /s
  out=$(timeout 5 "$FLURVANE" /s 2>&1) || fail "second saver status $?"
  [ "$("$PROBE" count Flurvane_Main)" = 1 ] || fail "two saver windows"
  # The refusal says what was refused, in one line on stderr, for every mode.
  for args in /s /c "/p 1234"; do
    out=$(timeout 5 "$FLURVANE" $args 2>&1 >/dev/null) || fail "$args beside the saver: status $?"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "$args: not one line: $out"
    case $out in *"not starting"*"already runs"*) ;; *) fail "$args: the line does not say why: $out" ;; esac
  done
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  make_window DIALOG --title "Flurvaneの設定"
  timeout 5 "$FLURVANE" /s || fail "saver beside the dialog: status $?"
  [ "$("$PROBE" count Flurvane_Main)" = 0 ] || fail "saver window beside the dialog"
  kill -TERM "$DIALOG_PID"
  "$PROBE" absent "Flurvaneの設定" 3000 || fail "dialog helper stayed"
  # Either property alone is enough.
  for only in wm net; do
    make_window ONE --title Flurvane_Main --only $only
    timeout 5 "$FLURVANE" /s || fail "saver beside a title in $only only: status $?"
    [ "$("$PROBE" count Flurvane_Main)" = 1 ] || fail "saver window beside a title in $only only"
    kill -TERM "$ONE_PID"
    "$PROBE" absent Flurvane_Main 3000 || fail "helper stayed"
    rm -f "$WORK/ONE.id"
  done
  # A preview, and titles that only resemble the two, block nothing.
  make_window PREVIEW --title "Preview Window"
  make_window LOOKALIKE --title "Flurvane_Main "
  start_saver /s
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
racing-starts)
  # Five started at the same moment: exactly one runs, the others end at
  # once with status 0. The same for five settings dialogs, and for savers
  # started on either screen of a display with two.
  start_xvfb 800x600 -screen 1 640x480x24
  race() {  # race TITLE WINDOWS ARGS...: starts five, released together
    local title=$1 windows=$2 i rc alive=() ended=0; shift 2
    rm -f "$WORK/go"; mkfifo "$WORK/go"
    local pids=()
    for i in 1 2 3 4 5; do
      screen=$(( i % 2 ))
      (read -r _ <"$WORK/go"; DISPLAY=${DISPLAY%.*}.$screen exec "$@") &
      pids+=("$!"); PIDS+=("$!")
    done
    sleep 0.3
    : >"$WORK/go"  # every reader sees the end of the FIFO at once
    "$PROBE" find "$title" 10000 > /dev/null || fail "no $title window"
    sleep 2
    for i in "${pids[@]}"; do
      if running "$i"; then alive+=("$i"); else
        rc=$(status_of "$i"); [ "$rc" = 0 ] || fail "a second $* ended with status $rc"
        ended=$((ended + 1))
      fi
    done
    [ "${#alive[@]}" = 1 ] && [ $ended = 4 ] || fail "$* started five times: ${#alive[@]} still run"
    [ "$("$PROBE" count "$title")" = "$windows" ] || fail "$("$PROBE" count "$title") windows titled $title"
    kill -TERM "${alive[0]}"
    ends_within 5 "${alive[0]}" || fail "the one that ran ignored SIGTERM"
    "$PROBE" absent "$title" 3000 || fail "$title stayed"
  }
  race Flurvane_Main 2 "$FLURVANE" /s  # one saver: a window on each screen
  if [ "${FLURVANE_HAS_DIALOG:-0}" = 1 ]; then
    cp "$FLURVANE" "$(dirname "$FLURVANE")/flurvane-settings" "$WORK/"  # its INI goes beside it, in the scratch folder
    race "Flurvaneの設定" 1 "$WORK/flurvane" /c
  fi
  ;;
every-screen)
  # A display of two screens: the one saver covers both, each with sparks
  # of its own, and one click ends it on both.
  start_xvfb 800x600 -screen 1 640x480x24
  start_saver /s
  [ "$("$PROBE" count Flurvane_Main)" = 2 ] || fail "not one saver window per screen"
  sleep 1.5
  for screen in 0 1; do
    DISPLAY=${DISPLAY%.*}.$screen shot "$WORK/screen$screen.png"
    gt "$(lit "$WORK/screen$screen.png")" 0 || fail "screen $screen is all black"
    gt "$(saturation "$WORK/screen$screen.png")" 0.5 || fail "no coloured pixel on screen $screen"
  done
  [ "$(identify -format %wx%h "$WORK/screen1.png")" = 640x480 ] || fail "screen 1 not covered whole"
  DISPLAY=${DISPLAY%.*}.1 xdotool click 1
  expect_ended "a click on the second screen"
  [ "$("$PROBE" count Flurvane_Main)" = 0 ] || fail "a saver window stayed"
  ;;
visuals)
  # A screen whose default visual is DirectColor also offers TrueColor: the
  # saver draws in that. A screen of 8 bits has nothing of 15 bits or more:
  # one line on stderr, exit status 1, no window.
  start_xvfb 800x600 -cc 5
  start_saver /s
  sleep 1.5
  shot "$WORK/direct.png"
  gt "$(saturation "$WORK/direct.png")" 0.5 || fail "no coloured pixel beside a DirectColor default visual"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  kill -TERM "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null; XVFB_PID=
  start_xvfb 800x600x8
  rc=0
  err=$(timeout 10 "$FLURVANE" /s 2>&1 >/dev/null) || rc=$?
  [ "$rc" = 1 ] || fail "8-bit screen: exit status $rc, not 1"
  [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] || fail "8-bit screen: not one line: $err"
  case $err in *TrueColor*) ;; *) fail "8-bit screen: message $err" ;; esac
  [ "$("$PROBE" count Flurvane_Main)" = 0 ] || fail "a window on the 8-bit screen"
  ;;
openbox)
  # Under a window manager the titled window sits inside a frame.
  start_xvfb 800x600
  start WM openbox --sm-disable
  make_window FRAMED --title Flurvane_Main
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  framed=no
  for _ in $(seq 100); do
    parent=$(xwininfo -id "$FRAMED" -tree | awk '/Parent window id/ { print $4 }')
    [ "$parent" != "$root" ] && { framed=yes; break; }
    sleep 0.05
  done
  [ $framed = yes ] || fail "openbox did not frame the window"
  timeout 5 "$FLURVANE" /s || fail "saver beside a framed Flurvane_Main: status $?"
  kill -TERM "$FRAMED_PID"
  "$PROBE" absent Flurvane_Main 3000 || fail "helper window stayed"
  # The saver itself runs above the managed windows, and a second one ends.
  start_saver /s
  sleep 1
  shot "$WORK/wm.png"
  gt "$(lit "$WORK/wm.png")" 0 || fail "nothing drawn under openbox"
  timeout 5 "$FLURVANE" /s || fail "second saver under openbox: status $?"
  xdotool mousemove 10 10; sleep 0.2; xdotool mousemove 200 200
  expect_ended "move under openbox"
  ;;
signals)
  # SIGTERM, SIGINT and SIGHUP end it at once with no shared memory left.
  start_xvfb 800x600
  for sig in TERM INT HUP; do
    start_saver /s
    sleep 0.5
    [ -n "$(segments_of "$SAVER")" ] || fail "no shared-memory image (SIG$sig)"
    kill -"$sig" "$SAVER"
    expect_ended "SIG$sig"
    [ -z "$(segments_of "$SAVER")" ] || fail "shared memory left after SIG$sig"
    "$PROBE" absent Flurvane_Main 2000 || fail "window left after SIG$sig"
    [ "$("$PROBE" cursor)" = visible ] || fail "cursor hidden after SIG$sig"
  done
  # Even SIGKILL leaves no segment: it was marked for removal when attached,
  # so it goes once the server lets go of the dead client.
  start_saver /s
  sleep 0.5
  kill -KILL "$SAVER"; wait "$SAVER" 2>/dev/null
  for _ in $(seq 40); do [ -z "$(segments_of "$SAVER")" ] && break; sleep 0.05; done
  [ -z "$(segments_of "$SAVER")" ] || fail "shared memory left after SIGKILL"
  ;;
close-request)
  start_xvfb 800x600
  start_saver /s
  "$PROBE" close "$("$PROBE" find Flurvane_Main 1000)" || fail "close request not sent"
  expect_ended "WM_DELETE_WINDOW"
  ;;
lost-connection)
  # The server goes away: the saver ends with no segment left.
  start_xvfb 800x600
  start_saver /s
  sleep 0.5
  kill -TERM "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null; XVFB_PID=
  expect_ended "lost X connection"
  [ -z "$(segments_of "$SAVER")" ] || fail "shared memory left"
  ;;
no-shared-memory)
  # A server without MIT-SHM gets plain images.
  start_xvfb 800x600 -extension MIT-SHM
  start SAVER "$FLURVANE" /s 2> "$WORK/stderr"
  "$PROBE" find Flurvane_Main 5000 > /dev/null || fail "no Flurvane_Main window"
  sleep 1.5
  [ -z "$(segments_of "$SAVER")" ] || fail "shared memory used without MIT-SHM"
  shot "$WORK/plain.png"
  gt "$(saturation "$WORK/plain.png")" 0.5 || fail "no coloured pixel with plain images"
  xdotool click 1
  expect_ended "click"
  [ ! -s "$WORK/stderr" ] || fail "the saver printed: $(cat "$WORK/stderr")"
  ;;
resize)
  # A size change rebuilds the surface; drawing goes on at the new size.
  start_xvfb 800x600
  start_saver /s
  win=$("$PROBE" find Flurvane_Main 1000)
  sleep 0.5
  for size in "320 240" "800 600" "200 500"; do
    # shellcheck disable=SC2086
    "$PROBE" resize "$win" $size || fail "resize to $size"
    sleep 1
    expect_running "after resizing to $size"
    got=$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w " " h }')
    [ "$got" = "$size" ] || fail "window is $got, not $size"
    shot "$WORK/r.png" "$win"
    gt "$(lit "$WORK/r.png")" 0 || fail "nothing drawn at $size"
  done
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
large-surface)
  # A made-up ConfigureNotify of 32767x32767 (any client can send one)
  # changes nothing: the size comes from the server. A real size whose
  # surface cannot be allocated leaves the window black and the saver
  # running, and says so in one line; a size that fits draws again.
  start_xvfb 800x600
  # exec: the pid is the saver's, its stderr the file.
  start SAVER sh -c 'errors=$1; shift; exec "$@" 2>"$errors"' sh "$WORK/saver.err" "$FLURVANE" /s
  "$PROBE" find Flurvane_Main 5000 > /dev/null || fail "no Flurvane_Main window"
  win=$("$PROBE" find Flurvane_Main 1000)
  sleep 0.5
  for _ in 1 2 3; do "$PROBE" configure "$win" 32767 32767 || fail "send ConfigureNotify"; done
  sleep 1
  expect_running "after a made-up ConfigureNotify"
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$SAVER/status")
  [ "$rss" -lt 400000 ] || fail "the saver followed a made-up size: $rss kB resident"
  shot "$WORK/a.png"
  gt "$(lit "$WORK/a.png")" 0 || fail "nothing drawn after a made-up ConfigureNotify"
  # Room for 256 MiB more than the saver maps now: a 12000x12000 surface
  # and its image (2 x 549 MiB) cannot be made.
  vm=$(awk '/^VmSize:/ { print $2 }' "/proc/$SAVER/status")
  prlimit --pid "$SAVER" --as=$(( (vm + 262144) * 1024 )) || fail "prlimit"
  "$PROBE" resize "$win" 12000 12000 || fail "resize to 12000x12000"
  sleep 1
  expect_running "after a size whose surface cannot be allocated"
  shot "$WORK/b.png"
  [ "$(lit "$WORK/b.png")" = 0 ] || fail "the window is not black without a surface"
  [ "$(grep -c 'no frame image of 12000x12000 pixels' "$WORK/saver.err")" = 1 ] ||
    fail "the lost frame image is not said in one line: $(cat "$WORK/saver.err")"
  "$PROBE" resize "$win" 800 600 || fail "resize back"
  sleep 1
  expect_running "after resizing back"
  shot "$WORK/c.png"
  gt "$(lit "$WORK/c.png")" 0 || fail "nothing drawn after resizing back"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
settings-dialog)
  # /c opens the settings dialog when the program was built with it, and a
  # saver started meanwhile ends at once.
  [ "${FLURVANE_HAS_DIALOG:-0}" = 1 ] || { echo "SKIP: built without the settings dialog"; exit 0; }
  start_xvfb 800x600
  cp "$FLURVANE" "$(dirname "$FLURVANE")/flurvane-settings" "$WORK/"  # its INI goes beside it, in the scratch folder
  start DIALOG "$WORK/flurvane" /c
  "$PROBE" find "Flurvaneの設定" 10000 > /dev/null || fail "no settings dialog window"
  timeout 5 "$FLURVANE" /s || fail "saver beside the dialog: status $?"
  [ "$("$PROBE" count Flurvane_Main)" = 0 ] || fail "saver window beside the dialog"
  kill -TERM "$DIALOG"
  ends_within 3 "$DIALOG" || fail "dialog ignored SIGTERM"
  ;;
wallpaper)
  # --wallpaper under openbox: a desktop window that openbox keeps below a
  # normal window, that clicks do not end, and that draws nothing while a
  # window covers the whole screen (VisibilityNotify), then draws again.
  start_xvfb 800x600
  start WM openbox --sm-disable
  sleep 0.5
  start WALL "$FLURVANE" --wallpaper
  wall=$("$PROBE" find Flurvane 3000) || fail "no wallpaper window"
  make_window NORMAL --title Normal --size 200x150
  sleep 0.5
  # Bottom to top: the wallpaper first.
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | while read -r id; do printf '%d\n' "$id"; done)
  first=$(head -n1 <<<"$order")
  [ "$first" = "$wall" ] || fail "the wallpaper is not at the bottom: $order (wallpaper $wall)"
  grep -qx "$NORMAL" <<<"$order" || fail "the normal window is not managed: $order"
  shot "$WORK/wall.png"
  gt "$(saturation "$WORK/wall.png")" 0.5 || fail "no sparks on the desktop"
  xdotool mousemove 600 500 click 1
  sleep 0.3
  running "$WALL" || fail "a click ended the wallpaper"
  make_window COVER --title Cover --size 800x600 --override-redirect
  sleep 0.5
  ticks() { awk '{ print $14 + $15 }' "/proc/$WALL/stat"; }
  a=$(ticks); sleep 2; b=$(ticks)
  echo "covered wallpaper: $((b - a)) clock ticks in 2 s"
  [ $((b - a)) -le 2 ] || fail "the covered wallpaper spent $((b - a)) ticks in 2 s"
  kill -TERM "$COVER_PID"
  sleep 0.5
  # Drawing again: the picture changes between two looks.
  moved=no
  for _ in $(seq 20); do
    shot "$WORK/w1.png"; sleep 0.2; shot "$WORK/w2.png"
    cmp -s <(convert "$WORK/w1.png" rgb:-) <(convert "$WORK/w2.png" rgb:-) || { moved=yes; break; }
  done
  [ $moved = yes ] || fail "the wallpaper did not draw again once uncovered"
  kill -TERM "$WALL"
  ends_within 5 "$WALL" || fail "the wallpaper still runs after SIGTERM"
  [ "$(status_of "$WALL")" = 0 ] || fail "exit status after SIGTERM"
  ;;
battery)
  # The battery rule on stand-ins of UPower and power-profiles-daemon (a
  # private system bus): on battery --on-battery=half draws at most 30
  # frames a second and 60 again on mains; with still it draws nothing and
  # sleeps.
  /usr/bin/python3 -c 'import dbusmock' 2>/dev/null || { echo "SKIP: python3-dbusmock is not installed"; exit 77; }
  start_xvfb 640x480
  coproc POWER { exec /usr/bin/python3 "$POWER_SERVICES" "$WORK/system_bus"; }
  PIDS+=("$POWER_PID")
  read -r -t 20 reply <&"${POWER[0]}" && [ "$reply" = ready ] || fail "the power services did not start"
  power() { echo "$*" >&"${POWER[1]}"; read -r -t 10 reply <&"${POWER[0]}" && [ "$reply" = ok ] || fail "power $*"; }
  for rule in half still; do
    start WALL env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/system_bus" "$FLURVANE" --wallpaper --on-battery=$rule
    wall=$("$PROBE" find Flurvane 5000) || fail "no wallpaper window"
    sleep 0.5
    drawn=$("$PROBE" damage "$wall" 1000)
    echo "$rule, on mains: $drawn frames in a second"
    [ "$drawn" -ge 40 ] || fail "$rule on mains: $drawn frames in a second"
    power battery 1
    sleep 1
    if [ $rule = half ]; then
      drawn=$("$PROBE" damage "$wall" 1000)
      echo "half, on battery: $drawn frames in a second"
      [ "$drawn" -ge 20 ] && [ "$drawn" -le 33 ] || fail "half on battery: $drawn frames in a second"
    else
      ticks() { awk '{ print $14 + $15 }' "/proc/$WALL/stat"; }
      a=$(ticks)
      drawn=$("$PROBE" damage "$wall" 3000)
      b=$(ticks)
      echo "still, on battery: $drawn frames, $((b - a)) clock ticks in 3 s"
      [ "$drawn" = 0 ] || fail "still on battery: $drawn frames"
      [ $((b - a)) -le 2 ] || fail "still on battery: $((b - a)) clock ticks in 3 s"
    fi
    power battery 0
    sleep 1
    drawn=$("$PROBE" damage "$wall" 1000)
    echo "$rule, back on mains: $drawn frames in a second"
    [ "$drawn" -ge 40 ] || fail "$rule back on mains: $drawn frames in a second"
    kill -TERM "$WALL"
    ends_within 5 "$WALL" || fail "the wallpaper still runs after SIGTERM"
  done
  exec {POWER[1]}>&-
  ends_within 10 "$POWER_PID" || fail "the power services did not end"
  ;;
wallpaper-covered)
  # --wallpaper under openbox and a compositing manager (xcompmgr), where
  # the server never says a window is obscured: a maximized or full-screen
  # window stops its drawing (no frame at all, and next to no CPU); back to
  # normal, it draws again.
  start_xvfb 800x600
  start WM openbox --sm-disable
  start COMPOSITOR xcompmgr
  sleep 0.5
  start WALL "$FLURVANE" --wallpaper
  wall=$("$PROBE" find Flurvane 3000) || fail "no wallpaper window"
  make_window NORMAL --title Normal --size 200x150
  sleep 0.5
  drawn=$("$PROBE" damage "$wall" 1000)
  [ "$drawn" -ge 10 ] || fail "the wallpaper drew $drawn frames in a second beside a small window"
  state() { xprop -id "$NORMAL" _NET_WM_STATE; }
  ticks() { awk '{ print $14 + $15 }' "/proc/$WALL/stat"; }
  # covered HOW STATE...: with the window's state set, no frame; cleared, frames.
  covered() {
    local how=$1; shift
    "$PROBE" wm-state "$NORMAL" on "$@" || fail "$how request"
    for _ in $(seq 40); do state | grep -q "$1" && break; sleep 0.05; done
    state | grep -q "$1" || fail "openbox did not make the window $how: $(state)"
    sleep 0.3
    local a b drawn
    a=$(ticks)
    drawn=$("$PROBE" damage "$wall" 2000)
    b=$(ticks)
    echo "covered by a $how window: $drawn frames, $((b - a)) clock ticks in 2 s"
    [ "$drawn" = 0 ] || fail "the wallpaper drew $drawn frames under a $how window"
    [ $((b - a)) -le 2 ] || fail "the wallpaper under a $how window spent $((b - a)) ticks in 2 s"
    "$PROBE" wm-state "$NORMAL" off "$@" || fail "request to undo $how"
    for _ in $(seq 40); do state | grep -q "$1" || break; sleep 0.05; done
    drawn=$("$PROBE" damage "$wall" 1000)
    [ "$drawn" -ge 10 ] || fail "the wallpaper drew $drawn frames in a second once no longer $how"
  }
  covered maximized MAXIMIZED_VERT MAXIMIZED_HORZ
  covered full-screen FULLSCREEN
  kill -TERM "$WALL"
  ends_within 5 "$WALL" || fail "the wallpaper still runs after SIGTERM"
  ;;
other-modes)
  # The password change ends at once and silently; a preview without a
  # window to draw in ends at once with status 0 and one line saying why;
  # unknown command lines end at once with one line on stderr and status 2.
  # No window is made.
  start_xvfb 800x600
  for args in "/a" "/a 1234"; do
    # shellcheck disable=SC2086
    out=$(timeout 5 "$FLURVANE" $args 2>&1) || fail "'$args' exit status $?"
    [ -z "$out" ] || fail "'$args' printed: $out"
  done
  for args in "/p" "/p 0" "/p x12" "/p 99999999" "/p 0x7ffffff"; do
    # shellcheck disable=SC2086
    out=$(timeout 5 "$FLURVANE" $args 2>&1 >/dev/null) || fail "'$args' exit status $?"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "'$args': not one line: $out"
    case $out in *"no preview"*window*) ;; *) fail "'$args' message: $out" ;; esac
  done
  for args in "/x" "s" "-q" "--frobnicate"; do
    rc=0
    # shellcheck disable=SC2086
    out=$(timeout 5 "$FLURVANE" $args 2>&1 >/dev/null) || rc=$?
    [ "$rc" = 2 ] || fail "'$args' exit status $rc"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "'$args': not one line: $out"
    case $out in *unknown*"$args"*) ;; *) fail "'$args' message: $out" ;; esac
  done
  [ "$("$PROBE" count Flurvane_Main)" = 0 ] || fail "a saver window appeared"
  [ "$("$PROBE" count "Preview Window")" = 0 ] || fail "a preview window appeared"
  # A Qt platform that cannot start: the dialog ends with one line and
  # status 1, never an abort.
  if [ "${FLURVANE_HAS_DIALOG:-1}" = 1 ]; then
    rc=0
    out=$(QT_QPA_PLATFORM=nonesuch timeout 10 "$FLURVANE" /c 2>&1 >/dev/null) || rc=$?
    [ "$rc" = 1 ] || fail "/c with QT_QPA_PLATFORM=nonesuch: status $rc: $out"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "/c with QT_QPA_PLATFORM=nonesuch: not one line: $out"
    case $out in *"cannot start"*nonesuch*) ;; *) fail "/c with QT_QPA_PLATFORM=nonesuch: $out" ;; esac
  fi
  ;;
beside-a-locker)
  # An override-redirect window that raises itself whenever it is obscured,
  # as 'i3lock -n' does: the saver never raises itself above it, so the
  # locker stays on top and neither loops. A window that is not
  # override-redirect and fights the same way is answered at most a few
  # times a second; one that is merely mapped above is covered again.
  start_xvfb 640x480
  start_saver /s
  saver=$("$PROBE" find Flurvane_Main 1000)
  make_window LOCKER --override-redirect --fight "$WORK/locker.raises" --size 640x480
  sleep 3
  [ "$("$PROBE" top)" = "$LOCKER" ] || fail "the locker is not on top"
  expect_running "beside the locker"
  kill -TERM "$LOCKER_PID"; wait "$LOCKER_PID" || true
  raises=$(cat "$WORK/locker.raises")
  echo "the locker raised itself $raises times in 3 s"
  [ "$raises" -le 3 ] || fail "the locker had to raise itself $raises times in 3 s"
  sleep 0.5
  [ "$("$PROBE" top)" = "$saver" ] || fail "the saver is not on top once the locker is gone"
  make_window FIGHTER --fight "$WORK/fighter.raises" --size 640x480
  sleep 3
  kill -TERM "$FIGHTER_PID"; wait "$FIGHTER_PID" || true
  raises=$(cat "$WORK/fighter.raises")
  echo "a fighting managed window raised itself $raises times in 3 s"
  [ "$raises" -le 20 ] || fail "the saver raised itself over a fighting window $raises times in 3 s"
  make_window PLAIN --size 320x240
  covered=no
  for _ in $(seq 20); do
    [ "$("$PROBE" top)" = "$saver" ] && { covered=yes; break; }
    sleep 0.1
  done
  [ $covered = yes ] || fail "the saver did not cover a window mapped above it"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
no-display)
  # --help, -h and --version answer without any display, even beside a
  # DISPLAY that cannot be opened.
  for args in --help -h; do
    out=$(env -u DISPLAY "$FLURVANE" "$args") || fail "$args exit status $?"
    for word in /s /c /p --version; do
      case $out in *"$word"*) ;; *) fail "$args does not mention $word" ;; esac
    done
  done
  # The three programs agree: --help and --version on stdout with status 0,
  # a usage error one line on stderr with status 2, none of them needing a
  # display.
  for program in "$FLURVANE" "$FLURVANE_XSS" "$RENDER"; do
    name=${program##*/}
    out=$(DISPLAY=:9999 "$program" --version) || fail "$name --version exit status $?"
    case $out in "$name "[0-9]*.[0-9]*.[0-9]*) ;; *) fail "$name --version printed: $out" ;; esac
    for args in --help -h; do
      out=$(env -u DISPLAY "$program" "$args") || fail "$name $args exit status $?"
      case $out in usage:*) ;; *) fail "$name $args printed: $out" ;; esac
    done
    for args in --frobnicate -q; do
      rc=0
      out=$(env -u DISPLAY "$program" "$args" 2>&1 >/dev/null) || rc=$?
      [ "$rc" = 2 ] || fail "$name $args: status $rc"
      [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "$name $args: not one line: $out"
      case $out in *"$args"*) ;; *) fail "$name $args: the line does not name it: $out" ;; esac
    done
  done
  # Without a display: one line on stderr and status 1.
  for display in "" ":9999"; do
    rc=0
    if [ -z "$display" ]; then
      out=$(env -u DISPLAY "$FLURVANE" /s 2>&1 >/dev/null) || rc=$?
    else
      out=$(DISPLAY=$display "$FLURVANE" /s 2>&1 >/dev/null) || rc=$?
    fi
    [ "$rc" = 1 ] || fail "status $rc without display '$display'"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "not one line: $out"
    case $out in *display*) ;; *) fail "message does not name the display: $out" ;; esac
  done
  # A back end that FLURVANE_BACKEND names and that cannot connect: one line
  # naming it and status 1, never the X display that answers beside it.
  start_xvfb 320x240
  for name in wayland nonesuch; do
    rc=0
    out=$(FLURVANE_BACKEND=$name WAYLAND_DISPLAY=wayland-nonesuch "$FLURVANE" /s 2>&1 >/dev/null) || rc=$?
    [ "$rc" = 1 ] || fail "FLURVANE_BACKEND=$name: status $rc"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "FLURVANE_BACKEND=$name: not one line: $out"
    case $out in *"FLURVANE_BACKEND"*"$name"*) ;; *) fail "FLURVANE_BACKEND=$name: not named: $out" ;; esac
    [ "$("$PROBE" count Flurvane_Main)" = 0 ] || fail "FLURVANE_BACKEND=$name fell back to X11"
  done
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
