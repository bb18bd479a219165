# Shared by the X11 end-to-end tests: a private Xvfb, process bookkeeping,
# screenshots and small assertions. Every process started here is ended by
# the EXIT trap, which removes the work folder unless the test failed.
#
# Expects FLURVANE, FLURVANE_XSS and PROBE in the environment (set by CTest).

set -u
WORK=$(mktemp -d "${TMPDIR:-/tmp}/flurvane-e2e.XXXXXX")
PIDS=()
XVFB_PID=

# alive PID: PID is a child of this shell that still runs. Bash reaps a
# child as soon as it ends, and on a busy machine its number soon belongs to
# another process, which `kill` would then hit: only children still running
# are signalled or taken as running.
alive() { jobs -rp | grep -qx "$1"; }

cleanup() {
  local status=$? pid
  # The clients first, then their server, so none sees the server vanish.
  for pid in "${PIDS[@]}"; do alive "$pid" && kill -TERM "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}" $XVFB_PID; do
    [ "$pid" = "$XVFB_PID" ] && alive "$pid" && kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do alive "$pid" || break; sleep 0.05; done
    alive "$pid" && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
  done
  # A failed test keeps its screenshots and logs for a person to look at.
  if [ "$status" -eq 0 ]; then
    rm -rf "$WORK"
  else
    echo "work folder kept: $WORK" >&2
  fi
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "--- $*"; }

# await_display FILE PID NAME: waits for the display number a server
# started with -displayfd writes into FILE and sets DISPLAY to it.
await_display() {
  local file=$1 pid=$2 name=$3
  for _ in $(seq 200); do
    [ -s "$file" ] && break
    alive "$pid" || fail "$name did not start: $(cat "$WORK/$name.log")"
    sleep 0.05
  done
  [ -s "$file" ] || fail "$name gave no display number"
  export DISPLAY=":$(head -n1 "$file")"
  unset XSCREENSAVER_WINDOW
}

# start_xvfb WxH[xDEPTH] [extra Xvfb arguments]: sets DISPLAY to a new
# server (24-bit unless a depth is given).
start_xvfb() {
  local size=$1; shift
  case $size in *x*x*) ;; *) size=${size}x24 ;; esac
  : > "$WORK/displayfd"
  # -noreset: the server must outlive its last client, since the tests check
  # what is on it after the program under test has gone.
  Xvfb -displayfd 3 -screen 0 "$size" -dpi 96 -nolisten tcp -noreset "$@" \
    3>"$WORK/displayfd" 2>"$WORK/Xvfb.log" &
  XVFB_PID=$!
  await_display "$WORK/displayfd" "$XVFB_PID" Xvfb
}

# start_monitors WxH WxH: sets DISPLAY to a server of two monitors side by
# side in one root, the first at 0,0: Xephyr with +xinerama and a -screen
# for each, inside a private Xvfb (this machine's Xvfb keeps one monitor
# whatever xrandr --setmonitor asks).
# Monitors of unequal heights leave part of the root on no screen. A root
# screenshot of such a server fills that part with stale rows: the server
# reads the root in bands of about 256 KiB and leaves a band's uncovered
# part as the band before left it, so whatever is drawn just above shows
# again below the shorter monitor. Nothing is shown there, and nothing can
# draw there; judge each monitor by its own rectangle.
start_monitors() {
  start_xvfb 3000x1200
  : > "$WORK/xephyr-fd"
  start XEPHYR Xephyr +xinerama -screen "$1" -screen "$2" -nolisten tcp -noreset -displayfd 3 \
    3>"$WORK/xephyr-fd" 2>"$WORK/Xephyr.log"
  await_display "$WORK/xephyr-fd" "$XEPHYR" Xephyr
}

# start NAME COMMAND...: runs COMMAND in the background; its pid in $NAME.
start() {
  local name=$1; shift
  "$@" &
  local pid=$!
  PIDS+=("$pid")
  printf -v "$name" '%s' "$pid"
}

running() { alive "$1"; }

# ends_within SECONDS PID: true when PID has ended within SECONDS.
# (times FLURVANE_TEST_WAIT_SCALE, which the sanitizer builds' tests set:
# their programs run several times slower; a bound costs time only on failure)
ends_within() {
  local limit=$1 pid=$2 i
  for i in $(seq $((limit * 20 * ${FLURVANE_TEST_WAIT_SCALE:-1}))); do
    running "$pid" || return 0
    sleep 0.05
  done
  return 1
}

# status_of PID: the exit status of an ended background process.
status_of() { local rc=0; wait "$1" || rc=$?; echo "$rc"; }

# shot FILE [WINDOW]: a screenshot of the root window or of one window.
shot() { import -window "${2:-root}" "$1" 2>/dev/null || fail "import failed"; }

# lit FILE: the fraction of non-black pixels.
lit() { convert "$1" -threshold 1% -format '%[fx:mean]' info:; }

# saturation FILE: the highest HSL saturation of any pixel (0 for grey).
saturation() { convert "$1" -colorspace HSL -channel G -separate -format '%[fx:maxima]' info:; }

# gt A B: A > B for decimals.
gt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# A window helper: make_window NAME [x11_probe window options]; its id in
# $NAME, its pid in ${NAME}_PID.
make_window() {
  local name=$1; shift
  mkfifo "$WORK/$name.id"
  "$PROBE" window "$@" > "$WORK/$name.id" &
  local pid=$!
  PIDS+=("$pid")
  local id
  read -r id < "$WORK/$name.id" || fail "window helper gave no id"
  printf -v "$name" '%s' "$id"
  printf -v "${name}_PID" '%s' "$pid"
}

# Shared-memory segments created by PID.
segments_of() { ipcs -m -p 2>/dev/null | awk -v p="$1" '$3 == p { print $1 }'; }
