#!/usr/bin/env bash
# flurvane --wallpaper under sway 1.10: sparks on the background layer,
# under windows; keys and clicks reach the desktop and end nothing; under a
# full-screen window the compositor stops asking for frames and the
# wallpaper costs next to nothing (below 0.5% of a core over 5 s); SIGTERM
# ends it with status 0.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v wtype >/dev/null || skip "wtype is not installed"
command -v weston-simple-shm >/dev/null || skip "weston-simple-shm is not installed"
# cpu_ticks PID: the process's user and system time so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# cpu_share PID SECONDS: its share of one core over that time, in per cent.
cpu_share() {
  local a b; a=$(cpu_ticks "$1"); sleep "$2"; b=$(cpu_ticks "$1")
  awk -v d=$((b - a)) -v hz="$(getconf CLK_TCK)" -v s="$2" 'BEGIN { printf "%.2f", 100 * d / hz / s }'
}

sway --version
start_sway "output HEADLESS-1 mode 1920x1080"
start_pointer
start WALL "$SAVER_BIN" --wallpaper
wait_lit HEADLESS-1 "$WORK/w.png" || fail "no sparks on the desktop"
as_user "$SAVER_BIN" --wallpaper 2> "$WORK/second.err"
grep -q 'wallpaper already runs' "$WORK/second.err" || fail "a second --wallpaper said: $(cat "$WORK/second.err")"
pointer move 100 100
pointer move 300 400
pointer click
as_user wtype -k Shift_L abc -k Return || fail "wtype"
sleep 0.3
running "$WALL" || fail "input ended the wallpaper"
echo "wallpaper: visible, $(cpu_share "$WALL" 5)% of a core"

# A full-screen window over it: no frames asked for, nearly no time spent.
start WINDOW weston-simple-shm
for _ in $(seq 50); do as_user swaymsg -t get_tree | grep -q '"app_id": "weston-simple-shm"\|"name": "simple-shm"' && break; sleep 0.1; done
as_user swaymsg fullscreen enable >/dev/null || fail "fullscreen enable"
sleep 1
covered=$(cpu_share "$WALL" 5)
echo "wallpaper: under a full-screen window, $covered% of a core"
gt 0.5 "$covered" || fail "the covered wallpaper spent $covered% of a core"
running "$WALL" || fail "the wallpaper ended under the window"
kill -TERM "$WINDOW"; ends_within 5 "$WINDOW" || true
wait_lit HEADLESS-1 "$WORK/w2.png" || fail "no sparks once the window went"
kill -TERM "$WALL"
ends_within 5 "$WALL" || fail "the wallpaper still runs after SIGTERM"
[ "$(status_of "$WALL")" = 0 ] || fail "exit status after SIGTERM"
echo "PASS: wallpaper under sway 1.10"
