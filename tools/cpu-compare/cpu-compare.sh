#!/usr/bin/env bash
# Compares the CPU that the Linux saver costs per frame shown with that of
# XScreenSaver's fireworkx (a software particle hack), under Xvfb at
# 1920x1080 and 3840x2160: flurvane-xss with the default settings and with
# the heavy ones, and fireworkx at its default frame rate, each drawing into
# a window of the screen's size. Frames shown are counted from outside for
# all of them alike, with an X Damage listener (damage_count.c, built here).
# Then, where sway is installed, flurvane on Wayland under headless sway
# (pixman renderer) with one output of each size ("wl-" rows; "cpu% X" is
# then the compositor's): /s default and heavy, --lock, --wallpaper,
# --fps 30, and /s on battery (where python3-dbusmock is installed); its
# frames are the frame callbacks it asks for, counted by frame_count.c
# loaded into it, and the bytes its present copied per frame come from its
# FLURVANE_TEST_COPY_COUNT_FILE. As root,
# sway and the saver run as the unprivileged user flurvane-test (made if
# missing). Prints one table. A measurement, not a test: figures depend on
# the machine and on what else runs on it.
#
# usage: tools/cpu-compare/cpu-compare.sh [--build DIR] [--seconds S] [--warmup S] [--no-wayland]
#   --build DIR   the build folder holding hosts/x11/flurvane-xss (default: build/default)
#   --seconds S   measured seconds per program (default 20)
#   --warmup S    seconds each program runs before the measurement (default 5)
#   --no-wayland  the X11 rows only
#   --no-x11      the Wayland rows only
#   --wl-rows "A B"  only these Wayland rows (wl-default wl-heavy wl-lock wl-wallpaper wl-covered wl-fps30 wl-fps15 wl-battery)
#   --sizes "A B"    only these sizes (default "1920x1080 3840x2160")
# Needs: Xvfb, a C compiler, libx11-dev, libxdamage-dev, xscreensaver-data-extra;
# for the Wayland rows sway, swaybg and libwayland-dev.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/default
seconds=20
warmup=5
wayland=yes
x11=yes
wl_rows="wl-default wl-heavy wl-lock wl-wallpaper wl-covered wl-fps30 wl-fps15 wl-battery"
sizes="1920x1080 3840x2160"
while [ $# -gt 0 ]; do
  case $1 in
    --no-wayland) wayland=no; shift ;;
    --no-x11) x11=no; shift ;;
    --wl-rows) wl_rows=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    -h|--help) sed -n '2,32p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "cpu-compare: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
fireworkx=/usr/libexec/xscreensaver/fireworkx
xss=$build/hosts/x11/flurvane-xss
saver=$build/hosts/linux/flurvane
needs=("$saver")
[ $x11 = no ] || needs+=("$xss" "$fireworkx")
for need in "${needs[@]}"; do
  [ -x "$need" ] || { echo "cpu-compare: $need is missing (build the X11 host; install xscreensaver-data-extra)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
sway_pid=
saver_pid=
cleanup() {
  for pid in $saver_pid $sway_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

[ $x11 = no ] || cc -O2 -Wall -o "$work/damage-count" "$here/damage_count.c" -lXdamage -lXfixes -lX11

# Each settings case is a folder with the saver programs and, for heavy, its
# Flurvane.ini (the saver reads the INI beside the program in a writable
# folder). Keys are the file's own code-page-932 bytes.
for case in default heavy; do
  mkdir -p "$work/$case"
  cp "$saver" "$work/$case/"
  [ $x11 = no ] || cp "$xss" "$work/$case/"
done
{
  printf '[Section]\r\n'
  printf '\xBB\xB2\xBD\xDE=10\r\n'                              # size
  printf '\x94\x9A\x94\xAD\x93\x78=100\r\n'                      # explosion
  printf '\x94\xF2\x8E\x55\x93\x78=100\r\n'                      # scatter
  printf '\x90\x94\x97\xCA=1000\r\n'                             # quantity
  printf '\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)=0\r\n'          # size random
  printf '\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)=0\r\n'  # explosion random
  printf '\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)=0\r\n'  # scatter random
  printf '\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)=0\r\n'          # quantity random
} > "$work/heavy/Flurvane.ini"

start_xvfb() {
  local size=$1 fifo=$work/displayfd
  rm -f "$fifo"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi 96 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  local number
  read -r number < "$fifo"
  export DISPLAY=:$number
}

stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}

results=()
for size in $sizes; do
  [ $x11 = yes ] || break
  start_xvfb "$size"
  for program in default heavy fireworkx; do
    if [ "$program" = fireworkx ]; then
      cmd=("$fireworkx" -window-id "{window}")
    else
      cmd=("$work/$program/flurvane-xss" --window-id "{window}")
    fi
    line=$("$work/damage-count" --size "$size" --warmup "$warmup" --seconds "$seconds" \
             --server-pid "$xvfb_pid" -- "${cmd[@]}")
    results+=("$size $program $line")
    echo "  $size $program: $line" >&2
  done
  stop_xvfb
done

# Wayland: flurvane /s under headless sway, one 1920x1080 output.
cpu_seconds() {  # user plus system CPU seconds of a process
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"
}
if [ $wayland = yes ] && command -v sway >/dev/null; then
  cc -O2 -Wall -shared -fPIC -o "$work/frame-count.so" "$here/frame_count.c" -ldl
  as_user=(setpriv --pdeathsig TERM --)
  if [ "$(id -u)" = 0 ]; then
    id -u flurvane-test >/dev/null 2>&1 ||
      useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin flurvane-test
    as_user=(setpriv --pdeathsig TERM --reuid=flurvane-test --regid=flurvane-test --clear-groups --)
    chmod 755 "$work"
    chown -R flurvane-test "$work/default" "$work/heavy"
  fi
  # On battery: stand-ins of UPower and power-profiles-daemon on a private
  # system bus (python3-dbusmock), OnBattery true.
  power_pid=
  if /usr/bin/python3 -c 'import dbusmock' 2>/dev/null; then
    coproc POWER { exec /usr/bin/python3 "$root/tests/e2e/power/power_services.py" "$work/system_bus"; }
    power_pid=$POWER_PID
    read -r -t 20 reply <&"${POWER[0]}" || reply=
    if [ "$reply" = ready ]; then
      echo "battery 1" >&"${POWER[1]}"; read -r -t 10 reply <&"${POWER[0]}" || true
    else
      power_pid=
    fi
  fi
  run=$work/run
  # wl_row NAME SIZE CASE ARGS...: one row, flurvane ARGS under headless sway
  # with one output of SIZE, the settings of CASE.
  wl_row() {
    local name=$1 size=$2 case=$3; shift 3
    case " $wl_rows " in *" $name "*) ;; *) return 0 ;; esac
    rm -rf "$run"; mkdir -m 700 "$run"
    [ "$(id -u)" != 0 ] || chown flurvane-test "$run"
    printf 'xwayland disable\noutput * bg #000000 solid_color\noutput HEADLESS-1 mode %s\n' "$size" > "$work/sway.conf"
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless \
      WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf" >/dev/null 2>&1 &
    sway_pid=$!
    socket=
    for _ in $(seq 100); do
      socket=$(cd "$run" && ls wayland-* 2>/dev/null | grep -v lock | head -n1) || true
      [ -n "$socket" ] && break
      sleep 0.05
    done
    [ -n "$socket" ] || { echo "cpu-compare: sway did not start" >&2; exit 1; }
    head -c 8 /dev/zero > "$work/count"; chmod 666 "$work/count"
    head -c 16 /dev/zero > "$work/copied"; chmod 666 "$work/copied"
    local bus=()
    [ "$name" != wl-battery ] || bus=(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus")
    "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY="$socket" \
      XDG_CONFIG_HOME="$work/config" LD_PRELOAD="$work/frame-count.so" FLURVANE_FRAME_COUNT_FILE="$work/count" \
      FLURVANE_TEST_COPY_COUNT_FILE="$work/copied" "${bus[@]}" "$work/$case/flurvane" "$@" &
    saver_pid=$!
    client_pid=
    if [ "$name" = wl-covered ]; then
      # A full-screen window over the output (weston's flower demo).
      "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY="$socket" \
        weston-flower >/dev/null 2>&1 &
      client_pid=$!
      sleep 1
      "${as_user[@]}" env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$run" SWAYSOCK="$(ls "$run"/sway-ipc.* 2>/dev/null | head -n1)" \
        swaymsg fullscreen enable >/dev/null 2>&1 || echo "  $size $name: no window made full screen" >&2
    fi
    sleep "$warmup"
    if ! kill -0 "$saver_pid" 2>/dev/null; then
      echo "  $size $name: flurvane $* ended at once (see above): no row" >&2
      kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true; sway_pid=
      return 0
    fi
    frames0=$(od -An -t u8 "$work/count"); read -r n0 b0 < <(od -An -t u8 -w16 "$work/copied")
    p0=$(cpu_seconds "$saver_pid"); s0=$(cpu_seconds "$sway_pid"); t0=$(date +%s.%N)
    sleep "$seconds"
    frames1=$(od -An -t u8 "$work/count"); read -r n1 b1 < <(od -An -t u8 -w16 "$work/copied")
    p1=$(cpu_seconds "$saver_pid"); s1=$(cpu_seconds "$sway_pid"); t1=$(date +%s.%N)
    line=$(awk -v f0="$frames0" -v f1="$frames1" -v p0="$p0" -v p1="$p1" -v s0="$s0" -v s1="$s1" -v t0="$t0" -v t1="$t1" \
      -v n0="$n0" -v n1="$n1" -v b0="$b0" -v b1="$b1" \
      'BEGIN { t = t1 - t0; printf "frames=%d seconds=%.1f fps=%.1f program_cpu_pct=%.2f server_cpu_pct=%.2f bytes_per_frame=%d",
               f1 - f0, t, (f1 - f0) / t, 100 * (p1 - p0) / t, 100 * (s1 - s0) / t, (n1 > n0) ? (b1 - b0) / (n1 - n0) : 0 }')
    results+=("$size $name $line")
    echo "  $size $name: $line" >&2
    for pid in $client_pid $saver_pid $sway_pid; do kill "$pid" 2>/dev/null || true; done
    # The lock screen ends on no signal but KILL.
    sleep 0.5; kill -KILL "$saver_pid" 2>/dev/null || true
    for pid in $saver_pid $sway_pid; do wait "$pid" 2>/dev/null || true; done
    saver_pid= sway_pid=
  }
  for size in $sizes; do
    wl_row wl-default "$size" default /s
    wl_row wl-heavy "$size" heavy /s
    wl_row wl-lock "$size" default --lock
    wl_row wl-wallpaper "$size" default --wallpaper
    command -v weston-flower >/dev/null && wl_row wl-covered "$size" default --wallpaper
    wl_row wl-fps30 "$size" default --fps 30 /s
    wl_row wl-fps15 "$size" default --fps 15 /s
    [ -z "$power_pid" ] || wl_row wl-battery "$size" default /s
  done
  if [ -n "$power_pid" ]; then exec {POWER[1]}>&-; wait "$power_pid" 2>/dev/null || true; fi
fi

# One table: CPU per cent of one core per frame-per-second shown, i.e. the
# CPU share one shown frame costs, for the program alone and with the server.
printf '%s\n' "${results[@]}" | awk '
  {
    size = $1; prog = $2
    for (i = 3; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    fps = v["fps"] + 0; p = v["program_cpu_pct"] + 0; s = v["server_cpu_pct"] + 0
    per = fps > 0 ? (p + s) / fps : 0
    key = size SUBSEP prog; total[key] = per
    bytes = ("bytes_per_frame" in v) ? v["bytes_per_frame"] : "-"
    delete v
    row[++n] = sprintf("%-10s %-12s %8.1f %10.2f %10.2f %14.4f %14.4f %12s", size, prog, fps, p, s,
                       fps > 0 ? p / fps : 0, per, bytes)
    sizes[n] = size; progs[n] = prog
  }
  END {
    printf "%-10s %-12s %8s %10s %10s %14s %14s %12s %10s\n", "size", "program", "fps", "cpu% prog", "cpu% X",
           "prog %/fps", "prog+X %/fps", "bytes/frame", "vs fwx"
    for (i = 1; i <= n; i++) {
      f = total[sizes[i] SUBSEP "fireworkx"]
      ratio = f > 0 ? total[sizes[i] SUBSEP progs[i]] / f : 0
      printf "%s %10.2f\n", row[i], ratio
    }
    print "cpu%: per cent of one core over the measured seconds; %/fps: that per frame shown per second;"
    print "vs fwx: (prog+X %/fps) over fireworkx'"'"'s at the same size. default/heavy are flurvane-xss"
    print "under Xvfb; wl-* are flurvane under headless sway (cpu% X: the compositor): /s default and heavy,"
    print "--lock, --wallpaper (visible, and covered by a full-screen window), --fps 30 and 15, /s on battery";
    print "(--on-battery=half, dbusmock stand-ins);"
    print "bytes/frame: what the Wayland present copied into its buffers per frame sent."
  }'
