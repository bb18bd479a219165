#!/usr/bin/env bash
# The lock beside /s and beside swaylock 1.8 under headless sway 1.10 (one
# 1920x1080 output, pixman): the share of one core `flurvane --lock` (the
# clock on) and `flurvane /s` take over 15 seconds each, and the time from
# exec to the return of `flurvane --lock --daemonize` and of `swaylock -f`
# (each returns once the compositor says `locked`), five times each. Not a
# test: it prints figures. Runs inside the Debian 13 root, after a build of
# the tree:
#
#   scripts/test.d/debian13.sh --shell <<'EOF'
#   cd /src && cmake --preset ci-gcc && cmake --build --preset ci-gcc --target flurvane wl-pointer-probe
#   BUILD=/src/build/ci-gcc bash tests/e2e/debian13/lock/compare.sh
#   EOF
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
PASSWORD='Flurvane-test-9'
echo "$TEST_USER:$PASSWORD" | chpasswd || fail "chpasswd"
start_sway "output HEADLESS-1 mode 1920x1080"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
cpu() {  # cpu PID SECONDS: percent of one core
  local a b; a=$(ticks "$1"); sleep "$2"; b=$(ticks "$1")
  awk -v d=$((b - a)) -v s="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}
start S "$SAVER_BIN" /s
sleep 4
s_cpu=$(cpu "$S" 15)
kill -TERM "$S"; ends_within 5 "$S"
start L env LANG=en_US.UTF-8 "$SAVER_BIN" --lock
sleep 4
l_cpu=$(cpu "$L" 15)
as_user wtype -k Shift_L "$PASSWORD" -k Return; ends_within 10 "$L" || fail "lock did not end"
echo "MEASURE cpu: /s ${s_cpu}% lock ${l_cpu}% (one core, 15 s each, 1920x1080, clock on)"
ms() { echo $((($(date +%s%N) - $1) / 1000000)); }
gone() {  # gone PATTERN: no process of the test user's matches (10 s at most)
  for _ in $(seq 100); do pgrep -u "$TEST_USER" -f -- "$1" >/dev/null || return 0; sleep 0.1; done
  return 1
}
f=() w=()
for i in 1 2 3 4 5; do
  t=$(date +%s%N); as_user "$SAVER_BIN" --lock --daemonize || fail "--lock --daemonize"; f+=("$(ms "$t")")
  sleep 0.5; as_user wtype -k Shift_L "$PASSWORD" -k Return
  gone "^$SAVER_BIN --lock" || fail "the lock did not end"
  sleep 0.5
done
for i in 1 2 3 4 5; do
  t=$(date +%s%N); as_user swaylock -f -c 000000 || fail "swaylock"; w+=("$(ms "$t")")
  sleep 0.5; as_user wtype -k Shift_L "$PASSWORD" -k Return
  gone "^swaylock -f -c 000000" || { echo "swaylock did not end: stopping"; break; }
  sleep 0.5
done
echo "MEASURE exec to locked (ms): flurvane ${f[*]}; swaylock ${w[*]}"
