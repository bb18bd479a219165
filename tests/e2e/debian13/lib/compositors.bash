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

# The test aids make a run reproducible: the renderer's frame, held.
STEP=0.0325
HOLD=90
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
    xvfb) as_user DISPLAY="$XVFB" import -window root "$2" || fail "import from the Xvfb failed" ;;
  esac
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

# The compositor's own process (as_user execs it), its socket wl-test.
compositor() {  # compositor LOG COMMAND...
  local log=$1; shift
  as_user "$@" > "$log" 2>&1 &
  COMPOSITOR_PID=$!
  wait_for_socket "$log"
}
