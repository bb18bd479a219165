#!/usr/bin/env bash
# The CPU of the monitor modes each and span on two 1920x1080 monitors, side
# by side, for each system the tests give two monitors: Wayland (headless
# sway with two outputs, the pixman renderer), X11 (flurvane on Xephyr with
# two screens under +xinerama, on an Xvfb) and Windows (Flurvane.scr under
# Wine on the same Xephyr, Wine's X11 driver without RandR). Each run is the
# default settings for --seconds after --warmup; the figures are the saver
# process's CPU (user and system) per second and per frame. On Wayland the
# frames are counted (the frame callbacks the saver asks for, by
# tools/cpu-compare/frame_count.c, over the two outputs); the X11 and Wine
# savers are paced at 60 frames a second, and their frames are taken as
# that. A measurement, not a test: figures depend on the machine and on what
# else runs on it.
#
# usage: tools/monitor-cpu/monitor-cpu.sh [--build DIR] [--mingw DIR] [--seconds S] [--warmup S]
#   --build DIR  the Linux build folder holding hosts/linux/flurvane (default: build/default)
#   --mingw DIR  the mingw-w64 build holding hosts/win32/Flurvane.scr (default: build/mingw-x64; skipped if missing)
# Needs: sway, Xvfb, Xephyr, a C compiler and libwayland-dev; Wine for the Windows rows.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/default
mingw=$root/build/mingw-x64
seconds=20
warmup=5
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --mingw) mingw=$(cd "$2" && pwd); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "monitor-cpu: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
saver=$build/hosts/linux/flurvane
[ -x "$saver" ] || { echo "monitor-cpu: $saver is missing" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cpu_seconds() {  # user plus system CPU seconds of processes
  local pid total=0 s
  for pid in "$@"; do
    s=$(awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / hz }' "/proc/$pid/stat" 2>/dev/null) || s=0
    total=$(awk -v a="$total" -v b="${s:-0}" 'BEGIN { print a + b }')
  done
  echo "$total"
}
results=()
report() {  # report SYSTEM MODE CPU_SECONDS FRAMES SECONDS
  local line
  line=$(awk -v c="$3" -v f="$4" -v t="$5" 'BEGIN { printf "cpu %5.1f%% of a core, %6.2f ms per frame (%d frames in %.1f s)", 100 * c / t, 1000 * c / f, f, t }')
  results+=("$(printf '%-8s %-5s %s' "$1" "$2" "$line")")
  echo "  $1 $2: $line" >&2
}

# --- Wayland ---------------------------------------------------------------
as_user=(setpriv --pdeathsig TERM --)
if [ "$(id -u)" = 0 ]; then
  id -u flurvane-test >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin flurvane-test
  as_user=(setpriv --pdeathsig TERM --reuid=flurvane-test --regid=flurvane-test --clear-groups --)
fi
if command -v sway >/dev/null; then
  cc -O2 -Wall -shared -fPIC -o "$work/frame-count.so" "$root/tools/cpu-compare/frame_count.c" -ldl
  for mode in each span; do
    run=$work/run; rm -rf "$run"; mkdir -m 700 "$run"
    [ "$(id -u)" != 0 ] || chown flurvane-test "$run"
    printf 'xwayland disable\noutput * bg #000000 solid_color\noutput HEADLESS-1 mode 1920x1080 position 0 0\noutput HEADLESS-2 mode 1920x1080 position 1920 0\n' > "$work/sway.conf"
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless \
      WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf" >/dev/null 2>&1 &
    sway_pid=$!; pids+=("$sway_pid")
    socket=
    for _ in $(seq 100); do
      socket=$(cd "$run" && ls wayland-* 2>/dev/null | grep -v lock | head -n1) || true
      [ -n "$socket" ] && break
      sleep 0.05
    done
    [ -n "$socket" ] || { echo "monitor-cpu: sway did not start" >&2; exit 1; }
    ipc=$(ls "$run"/sway-ipc.*.sock 2>/dev/null | head -n1)
    "${as_user[@]}" env SWAYSOCK="$ipc" swaymsg create_output >/dev/null
    head -c 8 /dev/zero > "$work/count"; chmod 666 "$work/count"
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY="$socket" \
      XDG_CONFIG_HOME="$work/config" LD_PRELOAD="$work/frame-count.so" FLURVANE_FRAME_COUNT_FILE="$work/count" \
      "$saver" --monitors=$mode /s &
    saver_pid=$!; pids+=("$saver_pid")
    sleep "$warmup"
    f0=$(od -An -t u8 "$work/count"); c0=$(cpu_seconds "$saver_pid"); t0=$(date +%s.%N)
    sleep "$seconds"
    f1=$(od -An -t u8 "$work/count"); c1=$(cpu_seconds "$saver_pid"); t1=$(date +%s.%N)
    # Two outputs, two frame callbacks a frame.
    report wayland $mode "$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')" $(((f1 - f0) / 2)) \
      "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
    kill "$saver_pid" "$sway_pid" 2>/dev/null; wait "$saver_pid" "$sway_pid" 2>/dev/null
  done
fi

# --- X11 and Windows: Xephyr with two 1920x1080 screens ------------------------
start_display() {  # start_display FILE COMMAND...: the display number in FILE
  local file=$1; shift
  exec 7> "$file"
  "$@" -displayfd 7 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=("$!")
  exec 7>&-
  for _ in $(seq 100); do [ -s "$file" ] && return 0; sleep 0.1; done
  return 1
}
measure_paced() {  # measure_paced SYSTEM MODE PATTERN: the processes whose command line matches
  local c0 c1 t0 t1 found
  sleep "$warmup"
  found=$(pgrep -f "$3" | tr '\n' ' ')
  [ -n "$found" ] || { echo "monitor-cpu: $1 $2 did not run" >&2; return; }
  # shellcheck disable=SC2086
  c0=$(cpu_seconds $found); t0=$(date +%s.%N)
  sleep "$seconds"
  # shellcheck disable=SC2086
  c1=$(cpu_seconds $found); t1=$(date +%s.%N)
  local t; t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  report "$1" "$2" "$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')" "$(awk -v t="$t" 'BEGIN { printf "%d", 60 * t }')" "$t"
}
if command -v Xephyr >/dev/null && command -v Xvfb >/dev/null; then
  start_display "$work/host" Xvfb -screen 0 3900x1200x24 || { echo "monitor-cpu: Xvfb did not start" >&2; exit 1; }
  DISPLAY=:$(head -n1 "$work/host") start_display "$work/xephyr" Xephyr -screen 1920x1080 -screen 1920x1080 +xinerama ||
    { echo "monitor-cpu: Xephyr did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$work/xephyr")
  mkdir -p "$work/x11"
  cp "$saver" "$work/x11/flurvane"
  for mode in each span; do
    XDG_CONFIG_HOME=$work/config FLURVANE_BACKEND=x11 "$work/x11/flurvane" --monitors=$mode /s >/dev/null 2>&1 &
    x_pid=$!; pids+=("$x_pid")
    measure_paced x11 $mode "^$work/x11/flurvane"
    kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null
  done
  if command -v wine >/dev/null && [ -f "$mingw/hosts/win32/Flurvane.scr" ]; then
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
    wineboot --init >/dev/null 2>&1; wineserver -w
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N /f >/dev/null 2>&1
    wineserver -k; wineserver -w
    mkdir -p "$work/win"
    cp "$mingw/hosts/win32/Flurvane.scr" "$work/win/"
    for mode in each span; do
      printf '[Display]\r\nMonitors=%s\r\n' "$mode" > "$work/win/Flurvane.ini"
      wine "$work/win/Flurvane.scr" /s >/dev/null 2>&1 &
      w_pid=$!; pids+=("$w_pid")
      measure_paced wine $mode 'Flurvane\.scr /s'
      wineserver -k; wait "$w_pid" 2>/dev/null
      for _ in $(seq 100); do pgrep -f 'Flurvane\.scr /s' >/dev/null || break; sleep 0.1; done
    done
  fi
fi

echo "two 1920x1080 monitors, default settings, ${seconds} s after ${warmup} s:"
printf '%s\n' "${results[@]}"
