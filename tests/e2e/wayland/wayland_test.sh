#!/usr/bin/env bash
# End-to-end cases of flurvane on Wayland: headless sway (layer shell) and
# headless weston (xdg-shell only, and its Xwayland).
# Usage: wayland_test.sh CASE
source "$(dirname "$0")/lib.sh"
case_name=${1:?case}

# The test aids make a run reproducible: the renderer's frame, held. Frame
# 240 at step 0.1 has sparks all over the screen at every size used here,
# so an exact comparison checks every part of the picture.
STEP=0.1
HOLD=240
AIDS=(FLURVANE_TEST_TIME_STEP=$STEP FLURVANE_TEST_HOLD_FRAME=$HOLD)

# relative_error A B: the RMSE between A and B over that between A and black.
relative_error() {
  convert "$1" -fill black -colorize 100 "$WORK/black.png"
  local d b
  d=$(compare -metric RMSE "$1" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  b=$(compare -metric RMSE "$1" "$WORK/black.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  awk -v d="$d" -v b="$b" 'BEGIN { print (b > 0 ? d / b : 1) }'
}
render() {  # render WxH FILE: flurvane-render's frame of the held run
  "$RENDER" --size "$1" --time-step "$STEP" --frames "$HOLD" --png "$2" || fail "flurvane-render $1"
}
expect_running() { running "$SAVER" || fail "saver ended: $*"; }
expect_ended() {
  ends_within 5 "$SAVER" || fail "saver still running: $*"
  [ "$(status_of "$SAVER")" = 0 ] || fail "saver exit status not 0: $*"
}

# start_nested_sway: a sway whose outputs are windows of a headless sway, so
# closing such a window removes that output (headless sway 1.7 cannot unplug
# one). WAYLAND_NAME and SWAY_SOCKET name the inner sway afterwards;
# outer_socket the outer one's IPC.
start_nested_sway() {
  local outer_name sock ipc
  start_sway
  outer_socket=$SWAY_SOCKET outer_name=$WAYLAND_NAME
  as_user WLR_BACKENDS=wayland WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$WORK/sway.conf" > "$WORK/inner.log" 2>&1 &
  INNER=$!
  PIDS+=("$INNER")
  inner_name= inner_socket=
  for _ in $(seq $((100 * WAIT_SCALE))); do
    for sock in "$RUN"/wayland-*; do
      case $sock in *.lock) continue ;; esac
      [ -S "$sock" ] && [ "$(basename "$sock")" != "$outer_name" ] && inner_name=$(basename "$sock")
    done
    for ipc in "$RUN"/sway-ipc.*.sock; do [ -S "$ipc" ] && [ "$ipc" != "$outer_socket" ] && inner_socket=$ipc; done
    [ -n "$inner_name" ] && [ -n "$inner_socket" ] && break
    running "$INNER" || skip "a nested sway does not start here: $(tail -2 "$WORK/inner.log")"
    sleep 0.05
  done
  [ -n "$inner_name" ] && [ -n "$inner_socket" ] || fail "the nested sway gave no sockets"
  WAYLAND_NAME=$inner_name SWAY_SOCKET=$inner_socket
}

case $case_name in
outputs)
  # Each of two outputs is covered in its own pixels: the first (scale 1)
  # shows exactly the renderer's frame; the second (scale 2: 640x360 in
  # surface units) shows sparks in all 1280x720 of its pixels, from a
  # random stream of its own.
  start_sway "output HEADLESS-2 mode 1280x720 scale 2"
  as_user swaymsg create_output >/dev/null || fail "create_output"
  start SAVER env "${AIDS[@]}" "$SAVER_BIN" /s
  wait_held HEADLESS-1 "$WORK/o1.png" || fail "first output shows no held frame"
  wait_held HEADLESS-2 "$WORK/o2.png" || fail "second output shows no held frame"
  render 1024x768 "$WORK/r1.png"
  render 1280x720 "$WORK/r2.png"
  [ "$(size_of "$WORK/o1.png")" = 1024x768 ] || fail "first output captured at $(size_of "$WORK/o1.png")"
  [ "$(size_of "$WORK/o2.png")" = 1280x720 ] || fail "second output captured at $(size_of "$WORK/o2.png")"
  same_pixels "$WORK/o1.png" "$WORK/r1.png" || fail "first output differs from flurvane-render's frame $HOLD"
  gt "$(saturation "$WORK/o2.png")" 0.5 || fail "no coloured spark on the second output"
  ! same_pixels "$WORK/o2.png" "$WORK/r2.png" || fail "second output draws the first output's random sequence"
  # Drawn in 1280x720 pixels, not 640x360 doubled: some 2x2 block differs
  # from its top-left pixel.
  convert "$WORK/o2.png" -sample 50% -sample 200% "$WORK/o2-blocks.png"
  same_pixels "$WORK/o2.png" "$WORK/o2-blocks.png" && fail "second output drawn at half its pixel size"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
fps)
  # At 30 or 15 frames a second the held frame is the one 60 a second show
  # at the same time: flurvane-render's frame, byte for byte.
  start_sway
  render 1024x768 "$WORK/r.png"
  for fps in 30 15; do
    start SAVER env "${AIDS[@]}" "$SAVER_BIN" --fps "$fps" /s
    wait_held HEADLESS-1 "$WORK/f$fps.png" || fail "no held frame at --fps $fps"
    same_pixels "$WORK/f$fps.png" "$WORK/r.png" || fail "--fps $fps: the held frame differs from flurvane-render's frame $HOLD"
    kill -TERM "$SAVER"; expect_ended "SIGTERM at --fps $fps"
  done
  # Any other rate is a usage error: one line, status 2.
  "$SAVER_BIN" --fps 25 /s 2> "$WORK/bad.txt"; status=$?
  [ "$status" = 2 ] || fail "--fps 25: status $status"
  [ "$(wc -l < "$WORK/bad.txt")" = 1 ] || fail "--fps 25 said: $(cat "$WORK/bad.txt")"
  ;;
battery)
  # The battery rule on stand-ins of UPower and power-profiles-daemon: on
  # battery --on-battery=half halves the commits a second, back on mains
  # they come at 60 again; with still nothing is committed and the process
  # sleeps.
  [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import dbusmock' 2>/dev/null || skip "python3-dbusmock is not installed"
  start_sway
  coproc POWER { exec /usr/bin/python3 "$POWER_SERVICES" "$WORK/system_bus"; }
  PIDS+=("$POWER_PID")
  read -r -t 20 reply <&"${POWER[0]}" && [ "$reply" = ready ] || fail "the power services did not start"
  power() { echo "$*" >&"${POWER[1]}"; read -r -t 10 reply <&"${POWER[0]}" && [ "$reply" = ok ] || fail "power $*"; }
  # Commits in the protocol log over the last WINDOW seconds.
  commits() {
    awk -v w="$1" 'match($0, /^\[ *[0-9.]+\]/) && /-> wl_surface[@#][0-9]+\.commit\(\)/ {
        t = substr($0, 2, index($0, "]") - 2) + 0; ts[n++] = t }
      END { last = ts[n - 1]; c = 0; for (i = 0; i < n; i++) if (ts[i] > last - w * 1000) c++; print c }' "$WORK/wl.log"
  }
  for rule in half still; do
    start SAVER env WAYLAND_DEBUG=1 DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/system_bus" \
      "$SAVER_BIN" --on-battery="$rule" /s 2> "$WORK/wl.log"
    wait_lit HEADLESS-1 "$WORK/b.png" || fail "no sparks"
    sleep 1.5
    full=$(commits 1); note "$rule, on mains: $full commits in the last second"
    [ "$full" -ge 45 ] || fail "$rule on mains: $full commits a second"
    power battery 1
    sleep 1.5
    if [ $rule = half ]; then
      low=$(commits 1); note "half, on battery: $low commits in the last second"
      [ "$low" -ge 22 ] && [ "$low" -le 33 ] || fail "half on battery: $low commits a second"
      power battery 0; power profile power-saver
      sleep 1.5
      [ "$(commits 1)" -le 33 ] || fail "half in the power-saver profile: $(commits 1) commits a second"
      power profile balanced
    else
      before=$(wc -l < "$WORK/wl.log")
      cpu() { awk '{ print $14 + $15 }' "/proc/$SAVER/stat"; }
      ticks=$(cpu)
      sleep 5
      [ "$(tail -n +"$((before + 1))" "$WORK/wl.log" | grep -c 'commit()')" = 0 ] || fail "still: frames came on battery"
      # Below 0.2% of a core over the 5 s: at most a clock tick or two.
      used=$(( $(cpu) - ticks )); note "still, on battery: $used clock ticks of CPU in 5 s"
      [ "$used" -le 2 ] || fail "still: the saver used $used clock ticks in 5 s"
      power battery 0
    fi
    sleep 1.5
    back=$(commits 1); note "$rule, back on mains: $back commits in the last second"
    [ "$back" -ge 45 ] || fail "$rule back on mains: $back commits a second"
    kill -TERM "$SAVER"; expect_ended "SIGTERM ($rule)"
  done
  # The services end with their input.
  exec {POWER[1]}>&-
  ends_within 10 "$POWER_PID" || fail "the power services did not end"
  ;;
span)
  # One saver across two outputs, HEADLESS-1 (1024x768, scale 1) and right
  # of it HEADLESS-2 (1280x720 at scale 1.5: 853x480 units). The span is
  # drawn at 1.5 pixels a unit: 1877x768 units make 2816x1152 pixels, the
  # renderer's frame of that size. HEADLESS-2 shows its part (1536,0
  # 1280x720) in its own pixels; HEADLESS-1 its part (0,0 1536x1152),
  # scaled down once by the compositor.
  start_sway "output HEADLESS-1 position 0 0" "output HEADLESS-2 mode 1280x720 scale 1.5 position 1024 0"
  as_user swaymsg create_output >/dev/null || fail "create_output"
  # The new output takes its mode and scale a moment after it appears: a
  # saver started before would lay the span out twice, and hold the frame of
  # the first layout on a slow build.
  for _ in $(seq $((50 * WAIT_SCALE))); do
    as_user swaymsg -t get_outputs | grep -q '"scale": 1.5' && break
    sleep 0.1
  done
  start SAVER env "${AIDS[@]}" "$SAVER_BIN" --monitors=span /s
  wait_held HEADLESS-2 "$WORK/o2.png" || fail "second output shows no held frame"
  wait_held HEADLESS-1 "$WORK/o1.png" || fail "first output shows no held frame"
  render 2816x1152 "$WORK/span.png"
  convert "$WORK/span.png" -crop 1280x720+1536+0 +repage "$WORK/part2.png"
  convert "$WORK/span.png" -crop 1536x1152+0+0 +repage -resize 1024x768! "$WORK/part1.png"
  [ "$(size_of "$WORK/o2.png")" = 1280x720 ] || fail "second output captured at $(size_of "$WORK/o2.png")"
  # The compositor's own scaling (sway 1.7 draws the 853x480 units at 1.5
  # as 1279.5 pixels; HEADLESS-1 takes 1536 pixels into 1024) resamples:
  # each output is compared by how much closer to its part it is than to
  # black.
  far=$(relative_error "$WORK/o2.png" "$WORK/part2.png")
  gt 0.2 "$far" || fail "second output is not its part of the span's frame (error $far of black's)"
  far=$(relative_error "$WORK/o1.png" "$WORK/part1.png")
  gt 0.5 "$far" || fail "first output is not its part of the span's frame, scaled (error $far of black's)"
  # The chain crosses the seam: sparks on both sides of it, where the
  # span's frame has them.
  lit_in() { convert "$1" -crop "$2" +repage -alpha off -threshold 5% -format '%[fx:mean]' info:; }
  want_left=$(lit_in "$WORK/span.png" 12x1152+1524+0)
  want_right=$(lit_in "$WORK/span.png" 12x720+1536+0)
  seam_left=$(lit_in "$WORK/o1.png" 8x768+1016+0)
  seam_right=$(lit_in "$WORK/o2.png" 12x720+0+0)
  note "lit at the seam: left $seam_left (frame $want_left), right $seam_right (frame $want_right)"
  gt "$want_left" 0 && gt "$want_right" 0 || fail "the span's frame has no spark at the seam"
  gt "$seam_left" 0 && gt "$seam_right" 0 || fail "sparks at the seam are not on both sides of it"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
span-outputs)
  # An output added to a span lays it out again: the new output shows its
  # part, the first goes on drawing; one unplugged (sway 1.8 and later)
  # leaves the span to the other.
  start_sway "output HEADLESS-2 mode 640x480 position 1024 0"
  start SAVER "$SAVER_BIN" --monitors=span /s
  wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks"
  as_user swaymsg create_output >/dev/null || fail "create_output"
  wait_lit HEADLESS-2 "$WORK/new.png" || fail "the new output shows no part of the span"
  [ "$(size_of "$WORK/new.png")" = 640x480 ] || fail "new output at $(size_of "$WORK/new.png")"
  # The chain may lie wholly on one output at a time: the span draws on if
  # either changes.
  capture HEADLESS-1 "$WORK/b1.png"; capture HEADLESS-2 "$WORK/b2.png"; sleep 0.3
  capture HEADLESS-1 "$WORK/a1.png"; capture HEADLESS-2 "$WORK/a2.png"
  same_pixels "$WORK/b1.png" "$WORK/a1.png" && same_pixels "$WORK/b2.png" "$WORK/a2.png" &&
    fail "the span stopped drawing"
  if as_user swaymsg output HEADLESS-2 unplug >/dev/null 2>&1; then
    sleep 0.5
    expect_running "after the second output went away"
    capture HEADLESS-1 "$WORK/before.png"; sleep 0.3; capture HEADLESS-1 "$WORK/after.png"
    same_pixels "$WORK/before.png" "$WORK/after.png" && fail "the first output stopped drawing"
  else
    note "this sway cannot unplug an output: removal not checked"
  fi
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
primary)
  # The first output listed animated, the other black; --output names
  # the other.
  start_sway "output HEADLESS-2 mode 800x600 position 1024 0"
  as_user swaymsg create_output >/dev/null || fail "create_output"
  start SAVER env "${AIDS[@]}" "$SAVER_BIN" --monitors=primary /s
  wait_held HEADLESS-1 "$WORK/o1.png" || fail "first output shows no held frame"
  render 1024x768 "$WORK/r1.png"
  same_pixels "$WORK/o1.png" "$WORK/r1.png" || fail "first output differs from flurvane-render's frame $HOLD"
  until_black 5 capture HEADLESS-2 "$WORK/o2.png" || fail "second output is not black"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  start SAVER env "${AIDS[@]}" "$SAVER_BIN" /s --output HEADLESS-2
  wait_held HEADLESS-2 "$WORK/n2.png" || fail "--output HEADLESS-2 shows no held frame there"
  render 800x600 "$WORK/r2.png"
  same_pixels "$WORK/n2.png" "$WORK/r2.png" || fail "--output HEADLESS-2 differs from flurvane-render's frame $HOLD"
  until_black 5 capture HEADLESS-1 "$WORK/n1.png" || fail "with --output HEADLESS-2 the first output is not black"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
wallpaper-covered)
  # Two outputs; a full-screen window on the first: the wallpaper commits on
  # the second only, and on both again once the window is gone (sway lists
  # windows through zwlr_foreign_toplevel_manager_v1).
  command -v weston-flower >/dev/null || skip "weston-flower (weston) is not installed"
  start_sway "output HEADLESS-2 mode 800x600"
  as_user swaymsg create_output >/dev/null || fail "create_output"
  start SAVER env WAYLAND_DEBUG=1 "$SAVER_BIN" --wallpaper 2> "$WORK/wl.log"
  # Commits per surface so far, the busier first: "N M".
  per_surface() {
    awk '/-> wl_surface[@#][0-9]+\.commit\(\)/ { match($0, /wl_surface[@#][0-9]+/); n[substr($0, RSTART, RLENGTH)]++ }
      END { for (k in n) print n[k] }' "$WORK/wl.log" | sort -rn | tr '\n' ' '
  }
  sleep 1.5
  read -r a0 b0 < <(per_surface)
  [ "${b0:-0}" -gt 20 ] || fail "the wallpaper does not draw on both outputs: $a0 ${b0:-0}"
  start CLIENT weston-flower
  for _ in $(seq 50); do as_user swaymsg -t get_tree | grep -q '"app_id": "' && break; sleep 0.1; done
  as_user swaymsg fullscreen enable > /dev/null || fail "no window to make full screen"
  sleep 0.5
  read -r a1 b1 < <(per_surface)
  sleep 2
  read -r a2 b2 < <(per_surface)
  note "covered: $((a2 - a1)) and $((b2 - b1)) commits in 2 s"
  [ $((a2 - a1)) -gt 60 ] || fail "the uncovered output stopped: $((a2 - a1)) commits in 2 s"
  [ $((b2 - b1)) -le 1 ] || fail "the covered output drew on: $((b2 - b1)) commits in 2 s"
  kill -TERM "$CLIENT"; ends_within 5 "$CLIENT" || fail "weston-flower stayed"
  sleep 0.5
  read -r a3 b3 < <(per_surface)
  sleep 2
  read -r a4 b4 < <(per_surface)
  note "uncovered: $((a4 - a3)) and $((b4 - b3)) commits in 2 s"
  [ $((b4 - b3)) -gt 60 ] || fail "the output did not draw again: $((b4 - b3)) commits in 2 s"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  # A span whose first output is covered draws on in the other (the test
  # aids' fast step: sparks soon on both outputs).
  start SAVER env WAYLAND_DEBUG=1 FLURVANE_TEST_TIME_STEP=$STEP "$SAVER_BIN" --wallpaper --monitors=span 2> "$WORK/wl.log"
  sleep 1.5
  start CLIENT weston-flower
  for _ in $(seq 50); do as_user swaymsg -t get_tree | grep -q '"app_id": "' && break; sleep 0.1; done
  as_user swaymsg fullscreen enable > /dev/null || fail "no window to make full screen (span)"
  sleep 0.5
  commits() { grep -c -- '-> wl_surface[@#][0-9]*\.commit()' "$WORK/wl.log"; }
  c0=$(commits)
  sleep 2
  note "span, first output covered: $(($(commits) - c0)) commits in 2 s"
  [ $(($(commits) - c0)) -gt 60 ] || fail "the span stopped with its first output covered: $(($(commits) - c0)) commits in 2 s"
  kill -TERM "$CLIENT"; ends_within 5 "$CLIENT" || fail "weston-flower stayed (span)"
  kill -TERM "$SAVER"; expect_ended "SIGTERM (span)"
  ;;
moves)
  # The first position (the pointer entering the saver) records the
  # reference; moves that keep x or y keep the saver; one that changes both
  # ends it, also across outputs, where positions are the layout's
  # (HEADLESS-2 lies right of HEADLESS-1).
  start_sway "output HEADLESS-2 mode 800x600"
  as_user swaymsg create_output >/dev/null || fail "create_output"
  start_pointer
  for last in "101 101" "1124 200"; do
    note "ending move to $last"
    pointer move 100 100
    start SAVER "$SAVER_BIN" /s
    wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks"
    pointer move 100 100; expect_running "first position"
    pointer move 400 100; expect_running "move along x"
    pointer move 100 500; expect_running "move along y"
    pointer move 1100 100; expect_running "along x onto the other output"
    pointer move 100 100; expect_running "back to the reference"
    pointer move $last
    expect_ended "move in both coordinates to $last"
  done
  ;;
click)
  # A click ends it; with an empty command line movement never does, and
  # only a click ends it.
  start_sway
  start_pointer
  pointer move 10 10
  start SAVER "$SAVER_BIN" /s
  wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks"
  pointer move 10 10; expect_running "first position"
  pointer click 274  # BTN_RIGHT
  expect_ended "right click"
  start SAVER "$SAVER_BIN"
  wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks with an empty command line"
  pointer move 20 20; pointer move 300 400; pointer move 500 10
  expect_running "movement with an empty command line"
  pointer click
  expect_ended "click with an empty command line"
  ;;
cursor)
  # The pointer is hidden over the saver in /s and shown for the empty
  # command line. The headless output draws the cursor into its picture, so
  # with the pointer over the held frame the capture is the renderer's frame
  # exactly in /s, and differs from it only around the pointer otherwise.
  start_sway
  start_pointer
  render 1024x768 "$WORK/r.png"
  for mode in /s ""; do
    pointer move 500 400
    start SAVER env "${AIDS[@]}" "$SAVER_BIN" $mode
    # Once the surface is up, a move along y alone (which ends nothing) puts
    # the pointer over it: sway 1.10 sends no enter to a surface that
    # appears under a pointer that stays still.
    wait_lit HEADLESS-1 "$WORK/c.png" || fail "no sparks ($mode)"
    pointer move 500 401
    wait_held HEADLESS-1 "$WORK/c.png" || fail "no held frame ($mode)"
    if [ "$mode" = /s ]; then
      same_pixels "$WORK/c.png" "$WORK/r.png" || fail "cursor visible over /s"
      pointer move 600 500
    else
      same_pixels "$WORK/c.png" "$WORK/r.png" && fail "no cursor with an empty command line"
      # Where the two differ: a cursor-sized box at the pointer.
      read -r x y w h < <(convert "$WORK/c.png" "$WORK/r.png" -alpha off -compose difference -composite \
        -threshold 0 -trim -format '%X %Y %w %h' info: | tr -d +)
      note "cursor drawn at $x,$y, ${w}x$h"
      [ "$x" -ge 450 ] && [ "$x" -le 510 ] && [ "$y" -ge 350 ] && [ "$y" -le 410 ] && [ "$w" -le 64 ] &&
        [ "$h" -le 64 ] || fail "the picture differs elsewhere than at the pointer"
      pointer click
    fi
    expect_ended "leaving ($mode)"
  done
  ;;
single-instance)
  # A second /s or /c on the same display ends at once, the first goes on;
  # of two started together exactly one runs. /p has nothing to draw into.
  start_sway
  start SAVER "$SAVER_BIN" /s
  wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks"
  for second in /s /c "/p 1234"; do
    start OTHER "$SAVER_BIN" $second
    ends_within 2 "$OTHER" || fail "second 'flurvane $second' still running"
    [ "$(status_of "$OTHER")" = 0 ] || fail "second 'flurvane $second' exit status not 0"
  done
  # The lock is the socket's, not the name's: other spellings of the same
  # WAYLAND_DISPLAY are the same display.
  for spelling in "./$WAYLAND_NAME" "$RUN/./$WAYLAND_NAME" "$RUN//$WAYLAND_NAME"; do
    start OTHER WAYLAND_DISPLAY="$spelling" "$SAVER_BIN" /s
    ends_within 2 "$OTHER" || fail "a second saver runs with WAYLAND_DISPLAY=$spelling"
    [ "$(status_of "$OTHER")" = 0 ] || fail "WAYLAND_DISPLAY=$spelling: exit status not 0"
  done
  expect_running "after the second instances"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  # A lock that cannot be taken (a folder in its place): one line, and the
  # saver runs unguarded.
  lock=$RUN/flurvane-$(stat -L -c '%d %i' "$RUN/$WAYLAND_NAME" | { read -r dev ino; printf '%x-%x' "$dev" "$ino"; }).lock
  rm -f "$lock"; mkdir "$lock"
  start SAVER "$SAVER_BIN" /s 2> "$WORK/unguarded.err"
  wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks beside an unusable lock"
  grep -q "cannot take the single-instance lock $lock.*going on" "$WORK/unguarded.err" ||
    fail "no line for the unusable lock: $(cat "$WORK/unguarded.err")"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  rmdir "$lock"
  start A "$SAVER_BIN" /s
  start B "$SAVER_BIN" /s
  sleep 2
  alive=0
  running "$A" && alive=$((alive + 1))
  running "$B" && alive=$((alive + 1))
  [ $alive = 1 ] || fail "$alive savers run after two started together"
  ;;
signals)
  # SIGTERM, SIGINT and SIGHUP end it cleanly; the compositor going away
  # ends it with the lost connection's own status, 3.
  start_sway
  for sig in TERM INT HUP; do
    start SAVER "$SAVER_BIN" /s
    wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks"
    kill -$sig "$SAVER"
    expect_ended "SIG$sig"
  done
  start SAVER "$SAVER_BIN" /s
  wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks"
  kill -TERM "$COMPOSITOR_PID"
  ends_within 5 "$SAVER" || fail "saver still running after the compositor ended"
  [ "$(status_of "$SAVER")" = 3 ] || fail "saver exit status $(status_of "$SAVER") after the compositor ended, not 3"
  ;;
dropped)
  # A saver stopped while input piles up is dropped by the compositor: once
  # it runs again it ends, status 3 (a lost connection's own), with one
  # line on stderr saying the connection was lost. An empty command line, so movement ends nothing.
  start_sway
  start_pointer
  pointer move 10 10
  start SAVER sh -c "exec '$SAVER_BIN' 2> '$WORK/dropped.err'"
  wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks"
  kill -STOP "$SAVER"
  for i in $(seq 8000); do
    echo "move $((i % 1000 + 1)) $((i % 700 + 1))" >&7
    read -r -t 5 answer <&8 && [ "$answer" = ok ] || fail "pointer did not take move $i"
  done
  sleep 1
  kill -CONT "$SAVER"
  # Once running again it has a socket's worth of events to read before the
  # error: allow for a slow build on loaded cores.
  ends_within 15 "$SAVER" || fail "saver still running after the compositor dropped it"
  rc=$(status_of "$SAVER")
  note "status $rc, stderr: $(cat "$WORK/dropped.err")"
  [ "$rc" = 3 ] || fail "saver exit status $rc after the compositor dropped it, not 3"
  [ "$(wc -l < "$WORK/dropped.err")" = 1 ] || fail "not one line on stderr: $(cat "$WORK/dropped.err")"
  grep -q "connection" "$WORK/dropped.err" || fail "the line does not say the connection was lost"
  ;;
output-added)
  # An output that appears while the saver runs gets its saver; one that
  # goes takes only its own; the program ends with the last one.
  start_sway "output HEADLESS-2 mode 640x480"
  start SAVER "$SAVER_BIN" /s
  wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks"
  as_user swaymsg create_output >/dev/null || fail "create_output"
  wait_lit HEADLESS-2 "$WORK/new.png" || fail "the new output shows no sparks"
  [ "$(size_of "$WORK/new.png")" = 640x480 ] || fail "new output at $(size_of "$WORK/new.png")"
  # An output unplugged (sway 1.8 and later; 1.7 has no such command) closes
  # its layer surface and removes its wl_output: the other output goes on,
  # and the program ends with the last one.
  if as_user swaymsg output HEADLESS-2 unplug >/dev/null 2>&1; then
    sleep 0.5
    expect_running "after the second output went away"
    capture HEADLESS-1 "$WORK/before.png"
    sleep 0.3
    capture HEADLESS-1 "$WORK/after.png"
    same_pixels "$WORK/before.png" "$WORK/after.png" && fail "the first output stopped drawing"
    as_user swaymsg output HEADLESS-1 unplug >/dev/null || fail "unplug"
    expect_ended "no output left"
  else
    note "this sway cannot unplug an output: removal not checked"
    kill -TERM "$SAVER"; expect_ended "SIGTERM"
  fi
  ;;
output-cycles)
  # 50 changes of an output's mode, each a configure of a new size: every
  # one frees the old pictures before it makes the new ones, so the saver's
  # resident size stays within a few buffers of what it was, and the output
  # is covered and drawn at its last size.
  start_sway
  start SAVER "$SAVER_BIN" /s
  wait_lit HEADLESS-1 "$WORK/s.png" || fail "no sparks"
  rss() { awk '/^VmRSS/ { print $2 }' "/proc/$SAVER/status"; }
  before=$(rss)
  for n in $(seq 25); do
    as_user swaymsg output HEADLESS-1 mode 1280x720 >/dev/null || fail "mode 1280x720 ($n)"
    sleep 0.05
    as_user swaymsg output HEADLESS-1 mode 1024x768 >/dev/null || fail "mode 1024x768 ($n)"
    sleep 0.05
  done
  sleep 0.5
  expect_running "after 50 new sizes"
  after=$(rss)
  note "resident size $before kB before, $after kB after"
  # One 1280x720 picture is 3.6 MB; an output holds three (two buffers and
  # the saver's surface).
  [ $((after - before)) -le $((4 * 3600)) ] || fail "resident size grew from $before kB to $after kB"
  wait_lit HEADLESS-1 "$WORK/last.png" || fail "no sparks after the new sizes"
  [ "$(size_of "$WORK/last.png")" = 1024x768 ] || fail "captured at $(size_of "$WORK/last.png")"
  # Outputs made and disabled 50 times. Where the compositor really turns
  # them off (it closes the layer surface), each takes its pictures with it.
  # Headless sway 1.7 answers success to the disable and leaves the output
  # active and shown: there 50 outputs rightly keep their savers.
  # Listed, and not as inactive (sway 1.7 lists a turned-off output so,
  # later ones not at all).
  listed_active() { as_user swaymsg -p -t get_outputs | grep "^Output $1 " | grep -vq "(inactive)"; }
  as_user swaymsg create_output >/dev/null || fail "create_output"
  as_user swaymsg output HEADLESS-2 disable >/dev/null || fail "disable HEADLESS-2"
  sleep 0.2
  if listed_active HEADLESS-2; then
    note "this sway leaves a disabled headless output active: turning outputs off not checked"
  else
    before=$(rss)
    for n in $(seq 3 52); do
      as_user swaymsg create_output >/dev/null || fail "create_output $n"
      as_user swaymsg output HEADLESS-$n disable >/dev/null || fail "disable HEADLESS-$n"
    done
    sleep 0.5
    expect_running "after 50 outputs came and went"
    after=$(rss)
    note "resident size $before kB before the outputs, $after kB after"
    # A new output is 1920x1080: its three pictures are 8 MB each.
    [ $((after - before)) -le $((3 * 8100)) ] || fail "resident size grew from $before kB to $after kB"
  fi
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
no-buffers)
  # Frame buffers that cannot be made (here: a file-size limit the memory
  # files cannot grow past) leave the output covered in black, not showing
  # the compositor's red background, with one line saying why it does not
  # animate; the saver still ends on a click.
  start_sway "output HEADLESS-1 bg #ff0000 solid_color"
  start_pointer
  pointer move 10 10
  start SAVER sh -c "trap '' XFSZ; ulimit -f 100; exec '$SAVER_BIN' /s 2> '$WORK/err'"
  # The same position again before each look: sway 1.10 tells a surface
  # mapped under a still pointer of it only then, and the saver hides the
  # pointer; the surface may map late on a loaded machine.
  look() { pointer move 10 10; capture HEADLESS-1 "$1"; }
  until_black 15 look "$WORK/black.png" || fail "the output is not covered in black"
  expect_running "without frame buffers"
  note "stderr: $(cat "$WORK/err")"
  [ "$(wc -l < "$WORK/err")" = 1 ] || fail "not one line on stderr: $(cat "$WORK/err")"
  grep -q "HEADLESS-1.*black" "$WORK/err" || fail "the line does not name the output and say it stays black"
  pointer click
  expect_ended "click"
  ;;
huge-output)
  # A 16384x16384 output: two frame buffers exceed what one shared-memory
  # pool may hold, so the output is covered in black, with one line. Sway
  # alone needs about 3 GB for such an output.
  avail=$(awk '/^MemAvailable/ { print $2 }' /proc/meminfo)
  [ "$avail" -ge $((8 * 1024 * 1024)) ] || skip "a 16384x16384 output needs 8 GB available, $((avail / 1024)) MB here"
  start_sway "output HEADLESS-1 mode 16384x16384" "output HEADLESS-1 bg #ff0000 solid_color"
  start SAVER sh -c "exec '$SAVER_BIN' /s 2> '$WORK/err'"
  sleep 2
  expect_running "on a 16384x16384 output"
  for corner in "0,0" "16320,16320"; do
    until_black 15 as_user grim -g "$corner 64x64" "$WORK/corner.png" ||
      fail "the output is not covered in black at $corner"
  done
  note "stderr: $(cat "$WORK/err")"
  [ "$(wc -l < "$WORK/err")" = 1 ] || fail "not one line on stderr: $(cat "$WORK/err")"
  grep -q "16384x16384.*black" "$WORK/err" || fail "the line does not say the output stays black"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
output-removed)
  # An output that goes takes only its own saver, and the program ends with
  # the last one. Headless sway 1.7 cannot unplug an output, so a nested
  # sway (its Wayland back end) provides outputs that are windows of the
  # outer one: closing such a window removes that output.
  start_nested_sway
  as_user swaymsg create_output >/dev/null || fail "create_output"
  start SAVER "$SAVER_BIN" /s
  wait_lit WL-1 "$WORK/a.png" || fail "no sparks on WL-1"
  wait_lit WL-2 "$WORK/b.png" || fail "no sparks on WL-2"
  SWAY_SOCKET=$outer_socket as_user swaymsg '[title="WL-2$"] kill' >/dev/null || fail "closing WL-2"
  sleep 0.5
  expect_running "after WL-2 went away"
  as_user swaymsg -t get_outputs | grep -q '"WL-2"' && fail "WL-2 is still there"
  capture WL-1 "$WORK/before.png"
  sleep 0.3
  capture WL-1 "$WORK/after.png"
  same_pixels "$WORK/before.png" "$WORK/after.png" && fail "WL-1 stopped drawing"
  SWAY_SOCKET=$outer_socket as_user swaymsg '[title="WL-1$"] kill' >/dev/null || fail "closing WL-1"
  expect_ended "no output left"
  ;;
primary-goes)
  # monitors=primary: when the first output goes, the one left is the first
  # listed now and animates. Outputs that can go: a nested sway's (see
  # output-removed).
  start_nested_sway
  as_user swaymsg create_output >/dev/null || fail "create_output"
  start SAVER "$SAVER_BIN" --monitors=primary /s
  wait_lit WL-1 "$WORK/a.png" || fail "no sparks on WL-1"
  until_black 5 capture WL-2 "$WORK/b.png" || fail "WL-2 is not black"
  SWAY_SOCKET=$outer_socket as_user swaymsg '[title="WL-1$"] kill' >/dev/null || fail "closing WL-1"
  wait_lit WL-2 "$WORK/b.png" || fail "WL-2 does not take the primary's place"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
missing-globals)
  # A compositor without wl_compositor or wl_shm, or without a shell: one
  # line naming what is missing, status 1.
  [ -n "${BARE_BIN:-}" ] || skip "wl-bare-compositor was not built"
  for offered in "wl_shm|wl_compositor" "wl_compositor|wl_shm" "wl_compositor wl_shm|zwlr_layer_shell_v1 nor xdg_wm_base"; do
    globals=${offered%|*} missing=${offered#*|}
    as_user "$BARE_BIN" bare-$$ $globals > "$WORK/bare.log" 2>&1 &
    COMPOSITOR_PID=$!
    PIDS+=("$COMPOSITOR_PID")
    for _ in $(seq 100); do [ -S "$RUN/bare-$$" ] && break; sleep 0.05; done
    out=$(WAYLAND_NAME=bare-$$ as_user "$SAVER_BIN" /s 2>&1); rc=$?
    note "offering $globals: $out"
    [ $rc = 1 ] || fail "status $rc offering $globals"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "not one line offering $globals: $out"
    case $out in *"$missing"*) ;; *) fail "the line does not name $missing: $out" ;; esac
    kill -TERM "$COMPOSITOR_PID"; wait "$COMPOSITOR_PID" 2>/dev/null
    rm -f "$RUN/bare-$$" "$RUN/bare-$$.lock"
  done
  ;;
settings-dialog)
  # Without an X display the dialog runs natively on Wayland (Qt's Wayland
  # plugin), and holds the display's lock: a saver started meanwhile ends
  # at once.
  [ "${FLURVANE_HAS_DIALOG:-1}" = 1 ] || skip "built without the dialog"
  start_sway
  start DIALOG "$SAVER_BIN" /c
  found=no
  for _ in $(seq 100); do
    if as_user swaymsg -t get_tree 2>/dev/null | grep -q '"name": "Flurvaneの設定"'; then found=yes; break; fi
    running "$DIALOG" || fail "the dialog ended: status $(status_of "$DIALOG")"
    sleep 0.1
  done
  [ $found = yes ] || fail "no window titled Flurvaneの設定 on sway"
  start SAVER "$SAVER_BIN" /s
  ends_within 2 "$SAVER" || fail "a saver runs beside the dialog"
  running "$DIALOG" || fail "the dialog ended"
  kill -TERM "$DIALOG"; ends_within 5 "$DIALOG" || fail "the dialog did not end on SIGTERM"
  # A DISPLAY that names no X server: the dialog falls back to Wayland
  # instead of aborting; a platform Qt does not know is one line and
  # status 1, never an abort.
  start DIALOG DISPLAY=:97 "$SAVER_BIN" /c
  found=no
  for _ in $(seq 100); do
    if as_user swaymsg -t get_tree 2>/dev/null | grep -q '"name": "Flurvaneの設定"'; then found=yes; break; fi
    running "$DIALOG" || fail "the dialog with DISPLAY=:97 ended: status $(status_of "$DIALOG")"
    sleep 0.1
  done
  [ $found = yes ] || fail "no dialog on sway with DISPLAY=:97"
  kill -TERM "$DIALOG"; ends_within 5 "$DIALOG" || fail "the dialog did not end on SIGTERM"
  out=$(as_user QT_QPA_PLATFORM=nonesuch "$SAVER_BIN" /c 2>&1); rc=$?
  [ $rc = 1 ] || fail "QT_QPA_PLATFORM=nonesuch: status $rc: $out"
  [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "QT_QPA_PLATFORM=nonesuch: not one line: $out"
  ;;
backend-choice)
  # FLURVANE_BACKEND=x11 takes X11 even beside a compositor; without either
  # display one line names both variables.
  start_sway
  out=$(as_user FLURVANE_BACKEND=x11 "$SAVER_BIN" /s 2>&1); rc=$?
  [ $rc = 1 ] || fail "FLURVANE_BACKEND=x11 without DISPLAY: status $rc"
  case $out in *"X display"*) ;; *) fail "FLURVANE_BACKEND=x11 did not try X11: $out" ;; esac
  out=$(as_user WAYLAND_DISPLAY= "$SAVER_BIN" /s 2>&1); rc=$?
  [ $rc = 1 ] || fail "no display: status $rc"
  [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "not one line: $out"
  case $out in *WAYLAND_DISPLAY*DISPLAY*) ;; *) fail "the line does not name both variables: $out" ;; esac
  out=$(as_user WAYLAND_DISPLAY=wayland-99 "$SAVER_BIN" /s 2>&1); rc=$?
  [ $rc = 1 ] || fail "unreachable compositor: status $rc"
  case $out in *wayland-99*) ;; *) fail "the line does not name the display: $out" ;; esac
  ;;
weston-xdg)
  # Without a layer shell the saver is a full-screen xdg_toplevel: the
  # renderer's frame, exactly.
  command -v weston-screenshooter >/dev/null || skip "weston-screenshooter is not installed"
  start_weston
  start SAVER env "${AIDS[@]}" "$SAVER_BIN" /s
  wait_held screen "$WORK/w.png" || fail "no held frame under weston"
  render 800x600 "$WORK/r.png"
  same_pixels "$WORK/w.png" "$WORK/r.png" || fail "weston shows another picture than flurvane-render's frame"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
weston-wallpaper)
  # Without a layer shell, --wallpaper started by hand refuses with one line
  # naming the GNOME extension; started on a connection handed over by the
  # compositor's side (WAYLAND_SOCKET, as GNOME Shell's extension does) it
  # makes one plain xdg_toplevel per output, titled for the output, of the
  # output's size (its minimum and maximum), never full screen, with an empty
  # input region. SIGTERM ends it with status 0.
  command -v python3 >/dev/null || skip "python3 is not installed"
  start_weston
  rc=0; as_user "$SAVER_BIN" --wallpaper 2> "$WORK/hand.err" || rc=$?
  [ $rc = 1 ] || fail "--wallpaper by hand: status $rc"
  grep -q 'no zwlr_layer_shell_v1.*gnome-extensions enable flurvane@flurvane.org' "$WORK/hand.err" ||
    fail "--wallpaper by hand said: $(cat "$WORK/hand.err")"
  start SAVER WAYLAND_DEBUG=client python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
fd = s.detach()
os.set_inheritable(fd, True)
os.environ["WAYLAND_SOCKET"] = str(fd)
os.execv(sys.argv[2], [sys.argv[2], "--wallpaper"])' "$RUN/wl-test" "$SAVER_BIN" 2> "$WORK/wall.log"
  for _ in $(seq 100); do grep -q 'wl_surface[@#][0-9]*\.attach' "$WORK/wall.log" && break; running "$SAVER" || break; sleep 0.1; done
  running "$SAVER" || fail "the handed-over wallpaper ended: status $(status_of "$SAVER"): $(grep -v '^\[' "$WORK/wall.log" | tail -3)"
  grep -q 'xdg_toplevel[@#][0-9]*\.set_title("Flurvane_Wallpaper [^"]\{1,\}")' "$WORK/wall.log" ||
    fail "no title naming the output: $(grep -o 'set_title([^)]*)' "$WORK/wall.log" | tail -2)"
  grep -q 'xdg_toplevel[@#][0-9]*\.set_min_size(800, 600)' "$WORK/wall.log" &&
    grep -q 'xdg_toplevel[@#][0-9]*\.set_max_size(800, 600)' "$WORK/wall.log" || fail "not held at the output's size"
  ! grep -q 'set_fullscreen\|set_maximized\|get_layer_surface' "$WORK/wall.log" || fail "full screen, maximized or a layer"
  grep -q 'wl_surface[@#][0-9]*\.set_input_region([a-z_]*[@#][0-9]*)' "$WORK/wall.log" || fail "no empty input region"
  ! grep -q 'wl_seat[@#][0-9]*\.get_keyboard' "$WORK/wall.log" || fail "it took a keyboard"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  ;;
weston-xwayland)
  # The X11 saver's override-redirect window under weston's Xwayland: the
  # compositor survives it (a full-screen state on that window made weston
  # 10's window manager abort). Then the dialog through Xwayland.
  command -v Xwayland >/dev/null || skip "Xwayland is not installed"
  start_weston --xwayland
  start SAVER FLURVANE_BACKEND=x11 "$SAVER_BIN" /s
  sleep 3
  compositor_alive || fail "weston ended: $(tail -3 "$WORK/weston.log")"
  expect_running "under Xwayland"
  kill -TERM "$SAVER"; expect_ended "SIGTERM"
  compositor_alive || fail "weston ended after the saver"
  # With an Xwayland display at hand the dialog opens there, where it can
  # centre itself and zoom.
  if [ "${FLURVANE_HAS_DIALOG:-1}" = 1 ] && command -v xwininfo >/dev/null; then
    start DIALOG "$SAVER_BIN" /c
    found=no
    for _ in $(seq 100); do
      if as_user LANG=C.UTF-8 xwininfo -root -tree 2>/dev/null | grep -q 'Flurvaneの設定'; then found=yes; break; fi
      running "$DIALOG" || fail "the dialog ended: status $(status_of "$DIALOG")"
      sleep 0.1
    done
    [ $found = yes ] || fail "no X window titled Flurvaneの設定 on Xwayland"
    compositor_alive || fail "weston ended with the dialog"
  fi
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
