#!/usr/bin/env bash
# How long a lock screen takes to lock: from its exec to the compositor's
# `locked` event, and to its first commit, for `flurvane --lock` side by
# side with swaylock, on headless sway with one output (1920x1080 unless
# --size says otherwise). Each measurement starts a compositor of its own
# (a killed locker leaves its session locked), rounds alternate between the
# two lockers, and the median of the rounds is printed. The times come from
# WAYLAND_DEBUG's timestamps (microseconds cut to 32 bits), against the
# clocks read just before the exec.
# As root, sway and the lockers run as the unprivileged user flurvane-test
# (made if missing). A measurement, not a test.
#
# usage: tools/lock-start/lock-start.sh [--build DIR] [--rounds N] [--size WxH]
#   --build DIR   the build holding hosts/linux/flurvane (default: build/default)
#   --rounds N    measurements of each locker (default 5)
# Needs sway, swaylock and a PAM service for flurvane (Debian's "other" does).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/default
rounds=5
size=1920x1080
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "lock-start: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
for need in sway swaylock; do
  command -v "$need" >/dev/null || { echo "lock-start: $need is not installed" >&2; exit 1; }
done
[ -x "$build/hosts/linux/flurvane" ] || { echo "lock-start: $build/hosts/linux/flurvane is missing" >&2; exit 1; }

work=$(mktemp -d)
sway_pid=
locker_pid=
cleanup() {
  for pid in $locker_pid $sway_pid; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build/hosts/linux/flurvane" "$work/"
as_user=(setpriv --pdeathsig KILL --)
if [ "$(id -u)" = 0 ]; then
  id -u flurvane-test >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin flurvane-test
  as_user=(setpriv --pdeathsig KILL --reuid=flurvane-test --regid=flurvane-test --clear-groups --)
  chmod 755 "$work"
fi
run=$work/run
printf 'xwayland disable\noutput * bg #000000 solid_color\noutput HEADLESS-1 mode %s\n' "$size" > "$work/sway.conf"

# measure NAME COMMAND...: prints "exec_to_locked_ms first_commit_ms".
measure() {
  local name=$1; shift
  rm -rf "$run"; mkdir -m 700 "$run"
  [ "$(id -u)" != 0 ] || chown flurvane-test "$run"
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf" >/dev/null 2>&1 &
  sway_pid=$!
  local socket=
  for _ in $(seq 200); do
    socket=$(cd "$run" && ls wayland-* 2>/dev/null | grep -v lock | head -n1) || true
    [ -n "$socket" ] && break
    sleep 0.05
  done
  [ -n "$socket" ] || { echo "lock-start: sway did not start" >&2; exit 1; }
  sleep 0.5  # the compositor settled: its output is up
  local log=$work/$name.log start
  # The clocks are read just before the exec (python's own start comes
  # before it), both of them: libwayland's stamp is one of the two, in
  # microseconds cut to 32 bits, printed as milliseconds.
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY="$socket" \
    XDG_CONFIG_HOME="$work/config" WAYLAND_DEBUG=client python3 -c '
import os, sys, time
stamps = "%d %d\n" % (time.clock_gettime_ns(time.CLOCK_REALTIME) // 1000, time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000)
with open(sys.argv[1], "w") as f:
    f.write(stamps)
os.execvp(sys.argv[2], sys.argv[2:])' "$run/start" "$@" 2> "$log" &
  locker_pid=$!
  for _ in $(seq 100); do grep -q 'ext_session_lock_v1[@#][0-9]*\.locked()' "$log" 2>/dev/null && break; sleep 0.05; done
  start=$(cat "$run/start")
  grep -q 'locked()' "$log" || { echo "lock-start: $name never locked; its log ends:" >&2; tail -n 5 "$log" >&2; }
  awk -v stamps="$start" '
    function ms(line) { return substr(line, 2, index(line, "]") - 2) + 0 }
    function since(t, s,   d) { d = t - s; if (d < 0) d += 4294967.296; return d }
    BEGIN { split(stamps, st, " "); wrap = 4294967296
            s[1] = (st[1] % wrap) / 1000; s[2] = (st[2] % wrap) / 1000 }
    / -> wl_surface[@#][0-9]+\.commit\(\)/ && !commit { commit = ms($0) }
    /ext_session_lock_v1[@#][0-9]+\.locked\(\)/ && !locked { locked = ms($0) }
    END {
      if (!locked) { print "none none"; exit }
      # The clock whose reading lies just before the locked event.
      k = (since(locked, s[1]) < since(locked, s[2])) ? 1 : 2
      printf "%.1f %.1f\n", since(locked, s[k]), since(commit, s[k])
    }' "$log"
  for pid in $locker_pid $sway_pid; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  locker_pid= sway_pid=
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) { print "none"; exit } print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/flurvane.times"; : > "$work/swaylock.times"
for round in $(seq "$rounds"); do
  f=$(measure flurvane "$work/flurvane" --lock); echo "$f" >> "$work/flurvane.times"
  s=$(measure swaylock swaylock --color 000000); echo "$s" >> "$work/swaylock.times"
  echo "  round $round: flurvane --lock $f, swaylock $s (exec to locked, exec to first commit; ms)" >&2
done
fl=$(awk '{ print $1 }' "$work/flurvane.times" | grep -v none | median)
fc=$(awk '{ print $2 }' "$work/flurvane.times" | grep -v none | median)
sl=$(awk '{ print $1 }' "$work/swaylock.times" | grep -v none | median)
sc=$(awk '{ print $2 }' "$work/swaylock.times" | grep -v none | median)
printf '%-16s %16s %20s\n' "locker ($size)" "exec to locked" "exec to first commit"
printf '%-16s %13s ms %17s ms\n' "flurvane --lock" "$fl" "$fc"
printf '%-16s %13s ms %17s ms\n' "swaylock" "$sl" "$sc"
awk -v f="$fl" -v s="$sl" 'BEGIN { if (s > 0) printf "flurvane / swaylock: %.2f (medians of '"$rounds"' rounds, alternated)\n", f / s }'
