# Shared by the Wayland end-to-end tests: a private headless compositor
# (sway, or weston for the xdg-shell and Xwayland cases) run as an
# unprivileged user with its own XDG_RUNTIME_DIR, the saver and the helpers
# run as that user, captures, and small assertions. Every process started
# here is ended by the EXIT trap.
#
# Expects FLURVANE, PROBE and RENDER in the environment (set by CTest), and
# BARE (wl-bare-compositor) where it was built.
# Exits 77 (skipped) when a compositor or tool is missing.

set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "--- $*"; }
skip() { echo "SKIP: $*"; exit 77; }

for tool in setpriv convert cmp; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done

# In /tmp when run as root: the test user must reach the work folder, and a
# TMPDIR of root's own may be closed to it.
if [ "$(id -u)" = 0 ]; then WORK=$(mktemp -d /tmp/flurvane-wl.XXXXXX); else WORK=$(mktemp -d "${TMPDIR:-/tmp}/flurvane-wl.XXXXXX"); fi
chmod 755 "$WORK"
PIDS=()
COMPOSITOR_PID=

# alive PID: PID is a child of this shell that still runs. Bash reaps a
# child as soon as it ends, and on a busy machine its number soon belongs to
# another process, which `kill` would then hit: only children still running
# are signalled or taken as running.
alive() { jobs -rp | grep -qx "$1"; }

cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do alive "$pid" && kill -TERM "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}" $COMPOSITOR_PID; do
    [ "$pid" = "$COMPOSITOR_PID" ] && alive "$pid" && kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do alive "$pid" || break; sleep 0.05; done
    alive "$pid" && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${KEEP_WORK:-}" ]; then echo "work folder kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# Compositors refuse to run as root: as root (as in CI), everything runs as
# an unprivileged user made for the tests.
# Every program started here gets SIGTERM when this script ends, however it
# ends (a test's timeout kills the script without its EXIT trap).
AS_USER=(setpriv --pdeathsig TERM --)
if [ "$(id -u)" = 0 ]; then
  TEST_USER=flurvane-test
  flock /tmp/flurvane-test-user.lock sh -c \
    "id -u $TEST_USER >/dev/null 2>&1 || useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin $TEST_USER" ||
    fail "cannot make the test user"
  AS_USER=(setpriv --pdeathsig TERM --reuid="$TEST_USER" --regid="$TEST_USER" --clear-groups --)
  chown "$TEST_USER" "$WORK"
  # Xwayland puts its socket here; made as any X server would find it.
  mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
fi
RUN="$WORK/run"
BIN="$WORK/bin"
"${AS_USER[@]}" mkdir -m 700 "$RUN" "$BIN" "$WORK/config" "$WORK/shots"
# The programs are copied where the test user can run them, whoever owns
# the build tree.
# flurvane /c runs the dialog's program from its own folder.
SETTINGS_PROGRAM=$(dirname "$FLURVANE")/flurvane-settings
[ -x "$SETTINGS_PROGRAM" ] || SETTINGS_PROGRAM=
cp "$FLURVANE" "$PROBE" ${BARE:+"$BARE"} ${SETTINGS_PROGRAM:+"$SETTINGS_PROGRAM"} "$BIN/" && chmod 755 "$BIN" "$BIN"/*
SAVER_BIN="$BIN/$(basename "$FLURVANE")"
PROBE_BIN="$BIN/$(basename "$PROBE")"
BARE_BIN=${BARE:+$BIN/$(basename "$BARE")}

WAYLAND_NAME=
SWAY_SOCKET=
XNAME=
# as_user COMMAND...: runs COMMAND as the test user in the test's session
# (variables given as NAME=VALUE words before the command are added). In
# the background (`as_user ... &`) the subshell becomes the program, so the
# program is this script's own child and its parent-death signal works.
as_user() {
  local pass=()
  for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do [ -n "${!v:-}" ] && pass+=("$v=${!v}"); done
  [ "$BASHPID" != "$$" ] && local run=exec || local run=
  $run "${AS_USER[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$WORK" XDG_RUNTIME_DIR="$RUN" \
    XDG_CONFIG_HOME="$WORK/config" ${WAYLAND_NAME:+WAYLAND_DISPLAY=$WAYLAND_NAME} \
    ${SWAY_SOCKET:+SWAYSOCK=$SWAY_SOCKET} ${XNAME:+DISPLAY=$XNAME} "${pass[@]}" "$@"
}

# Every bound on an awaited event is multiplied by FLURVANE_TEST_WAIT_SCALE
# (the sanitizer builds' tests set it: their programs run several times
# slower, more so on two loaded cores); a bound costs time only on failure.
WAIT_SCALE=${FLURVANE_TEST_WAIT_SCALE:-1}

wait_for_socket() {  # wait_for_socket LOG: sets WAYLAND_NAME once the compositor listens
  local s
  for _ in $(seq $((100 * WAIT_SCALE))); do
    for s in "$RUN"/wayland-* "$RUN"/wl-test; do
      [ -S "$s" ] && { WAYLAND_NAME=$(basename "$s"); return 0; }
    done
    alive "$COMPOSITOR_PID" || fail "compositor did not start: $(tail -5 "$1")"
    sleep 0.05
  done
  fail "compositor gave no socket: $(tail -5 "$1")"
}

# start_sway [CONFIG LINES...]: headless sway with a black background and
# one output, HEADLESS-1 (1024x768 unless a line says otherwise).
start_sway() {
  command -v sway >/dev/null || skip "sway is not installed"
  command -v grim >/dev/null || skip "grim is not installed"
  {
    echo "xwayland disable"
    echo "output * bg #000000 solid_color"
    echo "output HEADLESS-1 mode 1024x768"
    printf '%s\n' "$@"
  } > "$WORK/sway.conf"
  chmod 644 "$WORK/sway.conf"
  as_user WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$WORK/sway.conf" > "$WORK/sway.log" 2>&1 &
  COMPOSITOR_PID=$!
  wait_for_socket "$WORK/sway.log"
  for _ in $(seq $((100 * WAIT_SCALE))); do
    SWAY_SOCKET=$(ls "$RUN"/sway-ipc.*.sock 2>/dev/null | head -n1)
    [ -n "$SWAY_SOCKET" ] && as_user swaymsg -t get_outputs >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "sway gave no IPC socket"
}

# start_weston [--xwayland]: headless weston 800x600 (no layer shell), with
# screenshots allowed; with --xwayland, XNAME is its X display. Without
# the desktop shell's panel, which weston 14 keeps above a full-screen
# window.
start_weston() {
  command -v weston >/dev/null || skip "weston is not installed"
  printf '[shell]\npanel-position=none\n' > "$WORK/weston.ini"
  chmod 644 "$WORK/weston.ini"
  as_user weston --config="$WORK/weston.ini" --backend=headless-backend.so --use-pixman --socket=wl-test \
    --width=800 --height=600 --idle-time=0 --debug "$@" > "$WORK/weston.log" 2>&1 &
  COMPOSITOR_PID=$!
  wait_for_socket "$WORK/weston.log"
  if [ "${1:-}" = --xwayland ]; then
    for _ in $(seq 100); do
      XNAME=$(grep -o 'listening on display :[0-9]*' "$WORK/weston.log" | grep -o ':[0-9]*' | head -n1)
      [ -n "$XNAME" ] && return 0
      sleep 0.05
    done
    fail "weston started no Xwayland: $(tail -5 "$WORK/weston.log")"
  fi
}

compositor_alive() { alive "$COMPOSITOR_PID"; }

# start NAME COMMAND...: COMMAND as the test user in the background; its pid
# in $NAME.
start() {
  local name=$1; shift
  as_user "$@" &
  local pid=$!
  PIDS+=("$pid")
  printf -v "$name" '%s' "$pid"
}

running() { alive "$1"; }
ends_within() {  # ends_within SECONDS PID
  local i
  for i in $(seq $(($1 * 20 * WAIT_SCALE))); do running "$2" || return 0; sleep 0.05; done
  return 1
}
status_of() { local rc=0; wait "$1" || rc=$?; echo "$rc"; }

# capture OUTPUT FILE: one output of sway as PNG; weston: the screen.
capture() {
  if [ -n "$SWAY_SOCKET" ]; then
    as_user grim -o "$1" "$2" || fail "grim -o $1 failed"
  else
    rm -f "$WORK/shots"/*.png
    (cd "$WORK/shots" && as_user weston-screenshooter) || fail "weston-screenshooter failed"
    mv "$WORK/shots"/*.png "$2" || fail "no screenshot"
  fi
}
lit() { convert "$1" -alpha off -threshold 1% -format '%[fx:mean]' info:; }
# until_black SECONDS CAPTURE...: runs the capture command (its last
# argument the picture) until the picture is all black, or fails after
# SECONDS; a loaded machine may map the saver's cover late.
until_black() {
  local limit=$1; shift
  local picture=${*: -1} t0=$SECONDS
  while :; do
    "$@"
    [ "$(lit "$picture")" = 0 ] && return 0
    [ $((SECONDS - t0)) -lt "$limit" ] || return 1
    sleep 0.25
  done
}
saturation() { convert "$1" -alpha off -colorspace HSL -channel G -separate -format '%[fx:maxima]' info:; }
size_of() { convert "$1" -format '%wx%h' info:; }
gt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# same_pixels A B: the two pictures' RGB bytes are equal.
same_pixels() {
  convert "$1" -alpha off rgb:"$WORK/a.rgb" && convert "$2" -alpha off rgb:"$WORK/b.rgb" &&
    cmp -s "$WORK/a.rgb" "$WORK/b.rgb"
}
# wait_lit OUTPUT FILE: captures until the output shows sparks (5 s at most).
wait_lit() {
  for _ in $(seq $((25 * WAIT_SCALE))); do
    capture "$1" "$2"
    gt "$(lit "$2")" 0 && return 0
    sleep 0.2
  done
  return 1
}

# wait_held OUTPUT FILE: captures until two in a row are the same, lit
# picture (the held frame; 20 s at most).
wait_held() {
  capture "$1" "$2"
  for _ in $(seq $((80 * WAIT_SCALE))); do
    sleep 0.25
    capture "$1" "$WORK/held-next.png"
    if gt "$(lit "$2")" 0 && same_pixels "$2" "$WORK/held-next.png"; then return 0; fi
    mv "$WORK/held-next.png" "$2"
  done
  return 1
}

# The virtual pointer: pointer COMMAND waits until the compositor has it.
start_pointer() {
  mkfifo "$WORK/pointer.in" "$WORK/pointer.out"
  chmod 666 "$WORK/pointer.in" "$WORK/pointer.out"
  as_user "$PROBE_BIN" < "$WORK/pointer.in" > "$WORK/pointer.out" &
  PIDS+=("$!")
  exec 7> "$WORK/pointer.in" 8< "$WORK/pointer.out"
}
pointer() {
  local answer
  echo "$*" >&7
  read -r -t 5 answer <&8 && [ "$answer" = ok ] || fail "pointer did not take: $*"
  sleep 0.2  # the saver reads it
}
