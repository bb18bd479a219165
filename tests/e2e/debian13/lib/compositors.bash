# Shared by the Debian 13 compositor cases: the Wayland tests' helpers
# (tests/e2e/wayland/lib.sh: the test user, as_user, start, captures,
# pointer, cleanup by process id) and what the compositors beyond sway and
# weston need: a session bus, an Xvfb to nest in, labwc, kwin and mutter.
# Every program is started so that its own process id is held, and ended
# by that id when the case ends.
#
# The saver is the installed package's (the Debian 12 build) when it is
# installed, else the build's; flurvane-render and the pointer probe are
# the build's.
: "${BUILD:?}"
if [ -x /usr/bin/flurvane ]; then FLURVANE=${FLURVANE:-/usr/bin/flurvane}; else FLURVANE=${FLURVANE:-$BUILD/hosts/linux/flurvane}; fi
PROBE=${PROBE:-$BUILD/tests/e2e/wayland/wl-pointer-probe}
RENDER=${RENDER:-$BUILD/hosts/offscreen/flurvane-render}
export FLURVANE PROBE RENDER
# shellcheck source=../../wayland/lib.sh
source "$SRC/tests/e2e/wayland/lib.sh"

# The test aids make a run reproducible: the renderer's frame, held. At
# this step frame 240 (4 s in) has sparks across the whole of every size
# used here, so a capture equal to it shows the whole surface in place.
STEP=0.1
HOLD=240
AIDS=(FLURVANE_TEST_TIME_STEP=$STEP FLURVANE_TEST_HOLD_FRAME=$HOLD)
render() {  # render WxH FILE: flurvane-render's frame of the held run
  "$RENDER" --size "$1" --time-step "$STEP" --frames "$HOLD" --png "$2" || fail "flurvane-render $1"
}

# How `capture` (and so wait_lit and wait_held) reads the screen: grim (one
# output of a wlroots compositor), weston's screenshooter, or the Xvfb a
# compositor is nested in.
CAPTURE=grim
capture() {
  case $CAPTURE in
    grim) as_user grim -o "$1" "$2" || fail "grim -o $1 failed" ;;
    weston)
      rm -f "$WORK/shots"/*.png
      (cd "$WORK/shots" && as_user weston-screenshooter) >/dev/null || fail "weston-screenshooter failed"
      mv "$WORK/shots"/*.png "$2" || fail "no screenshot" ;;
    xvfb) as_user DISPLAY="$XVFB" import -window "${XWINDOW:-root}" "$2" || fail "import from the Xvfb failed" ;;
  esac
}

# no_cursor_over OUTPUT: the output captured with the compositor's cursor
# drawn in (grim -c) is the same picture as without it: no cursor shows.
no_cursor_over() {
  as_user grim -o "$1" "$WORK/plain.png" || fail "grim -o $1 failed"
  as_user grim -c -o "$1" "$WORK/with-cursor.png" || fail "grim -c -o $1 failed"
  same_pixels "$WORK/plain.png" "$WORK/with-cursor.png"
}

# A session bus of the test user's, at $RUN/bus.
start_session_bus() {
  as_user dbus-daemon --session --nofork --nopidfile --address="unix:path=$RUN/bus" > "$WORK/dbus.log" 2>&1 &
  PIDS+=("$!")
  for _ in $(seq 100); do [ -S "$RUN/bus" ] && { BUS="unix:path=$RUN/bus"; return 0; }; sleep 0.05; done
  fail "the session bus did not start: $(tail -3 "$WORK/dbus.log")"
}

# start_xvfb WxH: an Xvfb on a display it picks itself; $XVFB names it.
start_xvfb() {
  : > "$WORK/xvfb.display"; chmod 666 "$WORK/xvfb.display"
  as_user Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3> "$WORK/xvfb.display" > "$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  PIDS+=("$XVFB_PID")
  for _ in $(seq 100); do
    [ -s "$WORK/xvfb.display" ] && { XVFB=:$(tr -dc 0-9 < "$WORK/xvfb.display"); return 0; }
    running "$XVFB_PID" || fail "Xvfb did not start: $(tail -3 "$WORK/xvfb.log")"
    sleep 0.05
  done
  fail "Xvfb gave no display"
}

# wait_drawn LOG SURFACES: waits (30 s at most) until the saver, with the
# test aids, has committed its held frame on each of SURFACES surfaces, as
# its protocol log shows; a capture then finds the held frame at once.
# Returns 1 if the saver ends meanwhile (its status still to be taken).
wait_drawn() {
  local n=0
  for _ in $(seq 300); do
    n=$(grep -c 'wl_surface[@#][0-9]*\.commit()' "$1" || true)
    [ "$n" -gt $(( $2 * HOLD )) ] && return 0
    running "$SAVER" || return 1
    sleep 0.1
  done
  fail "the saver committed $n frames in 30 s, not the $HOLD of each of $2 surfaces"
}

# saver_gone WHAT: the saver ended where it should not have; a case may
# replace this to tell a compositor's doing apart.
saver_gone() { fail "the saver ended $1: status $(status_of "$SAVER")"; }

# nested_window: XWINDOW is the nested compositor's output window (the
# Xvfb's one top-level window), XSIZE its size.
nested_window() {
  local line
  for _ in $(seq 100); do
    line=$(as_user DISPLAY="$XVFB" xwininfo -root -children 2>/dev/null | grep -m1 -E '^ +0x[0-9a-f]+ .* [0-9]+x[0-9]+\+' || true)
    if [ -n "$line" ]; then
      XWINDOW=$(awk '{ print $1 }' <<< "$line")
      XSIZE=$(grep -oE '[0-9]+x[0-9]+\+' <<< "$line" | tail -n1 | tr -d +)
      return 0
    fi
    sleep 0.05
  done
  fail "the compositor opened no window on the Xvfb"
}

# The compositor's own process (as_user execs it), its socket wl-test.
compositor() {  # compositor LOG COMMAND...
  local log=$1; shift
  as_user "$@" > "$log" 2>&1 &
  COMPOSITOR_PID=$!
  wait_for_socket "$log"
}

# What the saver asked of the compositor, from its protocol log
# (WAYLAND_DEBUG=client on its stderr): role_of LOG prints layer-shell or
# xdg-toplevel; fractional LOG succeeds when it took wp_fractional_scale_v1
# for its surfaces; offers LOG INTERFACE when the compositor announced that
# global (ext_idle_notifier_v1 is what swayidle needs).
role_of() {
  if grep -q 'zwlr_layer_shell_v1[@#][0-9]*\.get_layer_surface' "$1"; then echo layer-shell
  elif grep -q 'xdg_toplevel[@#][0-9]*\.set_fullscreen' "$1"; then echo xdg-toplevel
  else echo none; fi
}
fractional() { grep -q 'wp_fractional_scale_manager_v1[@#][0-9]*\.get_fractional_scale' "$1"; }
offers() { grep -q "wl_registry[@#][0-9]*\.global([0-9]*, \"$2\"" "$1"; }
yes_no() { if "$@"; then echo yes; else echo no; fi; }
# expect_role LOG ROLE FRACTIONAL IDLE: the role taken, whether fractional
# scale was taken and whether an idle notifier is offered (yes or no), as
# the compatibility table in docs/linux.md says.
expect_role() {
  local got frac idle
  got=$(role_of "$1") frac=$(yes_no fractional "$1") idle=$(yes_no offers "$1" ext_idle_notifier_v1)
  note "role: $got; fractional scale: $frac; ext_idle_notifier_v1: $idle;" \
    "ext_session_lock_manager_v1: $(yes_no offers "$1" ext_session_lock_manager_v1)"
  [ "$got" = "$2" ] || fail "the saver took the role '$got', not '$2'"
  [ "$frac" = "$3" ] || fail "fractional scale taken: $frac, not $3"
  [ "$idle" = "$4" ] || fail "ext_idle_notifier_v1 offered: $idle, not $4"
}

# Moves the nested compositor's pointer through its Xvfb. The saver's
# reference is where the pointer meets its surface (where the X pointer
# stands, or the first move's place), so moves along y alone keep it and a
# move in both axes ends it.
pointer_ends_saver() {
  local x y
  eval "$(as_user DISPLAY="$XVFB" xdotool getmouselocation --shell | grep -E '^[XY]=')"
  x=$X y=$Y
  as_user DISPLAY="$XVFB" xdotool mousemove "$x" $((y + 1)) || fail "xdotool"; sleep 0.3
  as_user DISPLAY="$XVFB" xdotool mousemove "$x" $((y + 100)); sleep 0.3
  running "$SAVER" || saver_gone "on moves along y"
  as_user DISPLAY="$XVFB" xdotool mousemove $((x - 200)) $((y - 200))
  ends_within 5 "$SAVER" || fail "the saver still runs after a move in both axes"
  [ "$(status_of "$SAVER")" = 0 ] || fail "exit status after the pointer ended it"
}
