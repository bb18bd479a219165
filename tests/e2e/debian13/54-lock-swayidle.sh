#!/usr/bin/env bash
# The documented swayidle line under sway 1.10, with short timeouts: the
# saver comes at the first timeout and the lock at the second while the
# saver still runs (the saver's '&' keeps swayidle -w from waiting for it);
# before-sleep locks, through a fake logind (python3-dbusmock's template on
# a bus of the test's own, as DBUS_SYSTEM_BUS_ADDRESS: no logind runs in
# the root), whose PrepareForSleep swayidle answers.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v swayidle >/dev/null || skip "swayidle is not installed"
command -v wtype >/dev/null || skip "wtype is not installed"
python3 -c 'import dbusmock' 2>/dev/null || skip "python3-dbusmock is not installed"
PASSWORD='Flurvane-test-9'
echo "$TEST_USER:$PASSWORD" | chpasswd || fail "chpasswd"
DESK='#336699'
desk() { convert "$1" -alpha off -fill white -opaque "$DESK" -fill black +opaque white -format '%[fx:mean]' info:; }
# Found by the program's path: other runs on this machine may use the same
# user.
saver_runs() { pgrep -u "$TEST_USER" -f -- "^$SAVER_BIN /s" >/dev/null; }
lock_runs() { pgrep -o -u "$TEST_USER" -f -- "^$SAVER_BIN --lock --daemonize"; }
# The compositor's word that the session is locked: it refuses another lock.
locked() {
  local rc=0
  as_user timeout -s KILL 10 "$SAVER_BIN" --lock 2> "$WORK/probe.err" || rc=$?
  [ "$rc" = 1 ] && grep -q refused "$WORK/probe.err"
}
unlock() {  # unlock: the password to the daemonized lock; it ends
  local lock
  lock=$(lock_runs) || fail "no daemonized lock"
  # --daemonize returns at the compositor's word, before the lock's surfaces
  # are shown and have the keyboard: keys typed before then reach no one.
  for _ in $(seq 50); do
    capture HEADLESS-1 "$WORK/prompt.png"
    gt "$(saturation "$WORK/prompt.png")" 0.5 && ! gt "$(desk "$WORK/prompt.png")" 0.002 && break
    sleep 0.2
  done
  as_user wtype -k Shift_L "$PASSWORD" -k Return
  for _ in $(seq 100); do kill -0 "$lock" 2>/dev/null || return 0; sleep 0.1; done
  fail "the password did not end the lock"
}

start_sway "output * bg $DESK solid_color"

# The timeouts: /s at 1 s, the lock at 3 s (with its grace) while /s runs.
start IDLE swayidle -w timeout 1 "'$SAVER_BIN' /s &" \
  timeout 3 "'$SAVER_BIN' --lock --daemonize --grace 1" \
  before-sleep "'$SAVER_BIN' --lock --daemonize"
for _ in $(seq 40); do saver_runs && break; sleep 0.1; done
saver_runs || fail "no /s at the first timeout"
sleep 1
saver_runs || fail "/s ended before the second timeout"
for _ in $(seq 40); do lock_runs >/dev/null && break; sleep 0.1; done
locked || fail "the session is not locked at the second timeout: $(cat "$WORK/probe.err")"
for _ in $(seq 50); do saver_runs || break; sleep 0.1; done
saver_runs && fail "the /s under the lock still runs"
capture HEADLESS-1 "$WORK/timeout.png"
gt "$(desk "$WORK/timeout.png")" 0.002 && fail "the desktop shows at the second timeout"
kill "$IDLE"; ends_within 5 "$IDLE" || fail "swayidle did not end"
sleep 1.5  # past the grace
unlock
echo "swayidle: the saver at the first timeout, the lock at the second while it ran"

# before-sleep, through the fake logind.
BUS="unix:path=$RUN/system-bus"
start SYSBUS dbus-daemon --session --nofork --nopidfile --address="$BUS"
for _ in $(seq 100); do [ -S "$RUN/system-bus" ] && break; sleep 0.05; done
start LOGIND env DBUS_SYSTEM_BUS_ADDRESS="$BUS" python3 -m dbusmock --system --template logind
for _ in $(seq 100); do
  as_user env DBUS_SYSTEM_BUS_ADDRESS="$BUS" gdbus introspect --system --dest org.freedesktop.login1 \
    --object-path /org/freedesktop/login1 >/dev/null 2>&1 && break
  sleep 0.1
done
start IDLE env DBUS_SYSTEM_BUS_ADDRESS="$BUS" swayidle -w before-sleep "'$SAVER_BIN' --lock --daemonize"
# swayidle takes its delay inhibitor at the start: wait for it.
for _ in $(seq 50); do
  as_user env DBUS_SYSTEM_BUS_ADDRESS="$BUS" gdbus call --system --dest org.freedesktop.login1 \
    --object-path /org/freedesktop/login1 --method org.freedesktop.login1.Manager.ListInhibitors 2>/dev/null |
    grep -q swayidle && break
  sleep 0.1
done
as_user env DBUS_SYSTEM_BUS_ADDRESS="$BUS" gdbus call --system --dest org.freedesktop.login1 \
  --object-path /org/freedesktop/login1 --method org.freedesktop.DBus.Mock.EmitSignal \
  org.freedesktop.login1.Manager PrepareForSleep b '[<true>]' >/dev/null || fail "PrepareForSleep"
for _ in $(seq 50); do lock_runs >/dev/null && break; sleep 0.1; done
locked || fail "before-sleep did not lock: $(cat "$WORK/probe.err")"
kill "$IDLE"; ends_within 5 "$IDLE" || fail "swayidle did not end"
unlock
echo "PASS: the swayidle line: the lock on time while the saver runs, and before sleep"
