#!/usr/bin/env bash
# flurvane --lock under sway 1.10 (ext-session-lock-v1), as the test user
# whose password is set here: the lock hides the desktop on every output
# with sparks, a wrong password keeps it, a thousand characters then the
# right one end it with status 0; an output made while locked gets sparks;
# --daemonize returns once the lock is in place and ends a /s running
# beside; a second --lock ends at once; a SIGKILLed locker leaves the
# desktop hidden; beside swaylock the compositor refuses the lock. Then
# labwc locks and unlocks, and weston 14 (no ext-session-lock) gets one
# line and status 1.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v wtype >/dev/null || skip "wtype is not installed"
PASSWORD='Flurvane-test-9'
echo "$TEST_USER:$PASSWORD" | chpasswd || fail "chpasswd"
DESK='#336699'
# The share of an output showing the desktop's own colour; a few of the
# sparks' blended pixels may match it too, so a share below NONE is none.
NONE=0.002
desk() { convert "$1" -alpha off -fill white -opaque "$DESK" -fill black +opaque white -format '%[fx:mean]' info:; }
# wait_locked OUTPUT FILE: captures until the output shows sparks and
# nothing of the desktop (10 s at most).
wait_locked() {
  for _ in $(seq 50); do
    capture "$1" "$2"
    gt "$(saturation "$2")" 0.5 && ! gt "$(desk "$2")" $NONE && return 0
    sleep 0.2
  done
  return 1
}
# Each wtype is a new virtual keyboard, and between them this headless seat
# has none: the lock's keyboard object comes only once the seat has one
# again, and a first key pressed and released before then reaches no
# client. A Shift first takes that place.
typed() { as_user wtype -k Shift_L "$@" || fail "wtype $*"; }
# The share of an output in the refusal's red.
red() { convert "$1" -alpha off -fuzz 15% -fill white -opaque '#DA2E2E' -fill black +opaque white -format '%[fx:mean]' info:; }
# wait_refused OUTPUT FILE: captures until the prompt shows the refusal
# (PAM takes two seconds over a wrong password; 15 s at most). Keys typed
# while the check runs are not taken, so the next password waits for it.
wait_refused() {
  for _ in $(seq 75); do
    capture "$1" "$2"
    gt "$(red "$2")" 0.0015 && return 0
    sleep 0.2
  done
  return 1
}

sway --version
start_sway "output * bg $DESK solid_color"
as_user swaymsg create_output >/dev/null || fail "create_output"

# --daemonize beside a running /s: the parent's exit comes with the lock in
# place, and the saver ends.
start SAVER "$SAVER_BIN" /s
sleep 0.5
t0=$(date +%s%N)
as_user "$SAVER_BIN" --lock --daemonize || fail "--lock --daemonize: status $?"
echo "lock: parent returned after $((($(date +%s%N) - t0) / 1000000)) ms"
capture HEADLESS-1 "$WORK/d.png"
gt "$(desk "$WORK/d.png")" $NONE && fail "the desktop shows when --daemonize has returned"
ends_within 5 "$SAVER" || fail "the /s beside the lock still runs"
[ "$(status_of "$SAVER")" = 0 ] || fail "the /s beside the lock: exit status"
rc=0; as_user timeout 5 "$SAVER_BIN" --lock 2> "$WORK/second.err" || rc=$?
[ "$rc" = 1 ] && grep -q 'refused' "$WORK/second.err" || fail "a second --lock: status $rc, $(cat "$WORK/second.err")"
# The locker killed: the session stays locked, the desktop hidden.
# By the program's path: other runs on this machine may use the same user.
locker=$(pgrep -u "$TEST_USER" -f -- "^$SAVER_BIN --lock") || fail "no daemonized locker"
wait_locked HEADLESS-1 "$WORK/k0.png" || fail "the daemonized lock shows no sparks"
kill -KILL $locker
sleep 0.5
capture HEADLESS-1 "$WORK/k1.png"
gt "$(desk "$WORK/k1.png")" $NONE && fail "the desktop shows after the locker was killed"
compositor_alive || fail "sway ended with its locker"
kill -TERM "$COMPOSITOR_PID"; ends_within 5 "$COMPOSITOR_PID" || fail "sway did not end"

# A fresh sway, two outputs: the lock in the foreground.
start_sway "output * bg $DESK solid_color"
as_user swaymsg create_output >/dev/null || fail "create_output"
t0=$(date +%s%N)
start LOCK env LANG=en_US.UTF-8 "$SAVER_BIN" --lock
wait_locked HEADLESS-1 "$WORK/o1.png" || fail "the first output is not locked with sparks"
wait_locked HEADLESS-2 "$WORK/o2.png" || fail "the second output is not locked with sparks"
echo "lock: both outputs locked and drawn within $((($(date +%s%N) - t0) / 1000000)) ms"
typed wrong-password -k Return
sleep 0.3
capture HEADLESS-1 "$WORK/checking.png"
wait_refused HEADLESS-1 "$WORK/refused.png" || fail "no red ring after a wrong password"
running "$LOCK" || fail "a wrong password ended the lock"
gt "$(desk "$WORK/refused.png")" $NONE && fail "the desktop shows after a wrong password"
as_user swaymsg create_output >/dev/null || fail "create_output while locked"
wait_locked HEADLESS-3 "$WORK/o3.png" || fail "the output made while locked is not locked with sparks"
# Far more than the password buffer holds (the unit tests type ten
# thousand; wtype needs about 6 ms a key).
typed -k Escape "$(head -c 1000 /dev/zero | tr '\0' x)" -k Return
# The refusal shows again once this check is done (the ring is red from the
# last one until then: wait for it to change first).
for _ in $(seq 50); do capture HEADLESS-1 "$WORK/long.png"; gt "$(red "$WORK/long.png")" 0.0015 || break; sleep 0.2; done
wait_refused HEADLESS-1 "$WORK/long.png" || fail "no refusal after a thousand characters"
running "$LOCK" || fail "a thousand characters ended the lock"
typed "$PASSWORD" -k Return
ends_within 10 "$LOCK" || fail "the right password did not end the lock"
[ "$(status_of "$LOCK")" = 0 ] || fail "exit status after the right password"
sleep 0.3
capture HEADLESS-1 "$WORK/after.png"
gt "$(desk "$WORK/after.png")" 0.9 || fail "the desktop is not back after the unlock"
# Another locker holds the session: the compositor refuses the lock.
start SWAYLOCK swaylock --color 000000
sleep 0.5
rc=0; as_user timeout 10 "$SAVER_BIN" --lock 2> "$WORK/refused.err" || rc=$?
[ "$rc" = 1 ] && grep -q 'refused' "$WORK/refused.err" || fail "--lock beside swaylock: status $rc, $(cat "$WORK/refused.err")"
kill -TERM "$COMPOSITOR_PID"; ends_within 5 "$COMPOSITOR_PID" || fail "sway did not end"
if [ -n "${LOCK_SHOTS:-}" ]; then cp "$WORK"/{o1,checking,refused}.png "$LOCK_SHOTS"/; fi

# labwc 0.8 (Raspberry Pi OS's compositor), with swaybg's colour as the
# desktop: locked with sparks, then the password ends it.
if command -v labwc >/dev/null && command -v swaybg >/dev/null; then
  labwc --version
  "${AS_USER[@]}" mkdir -p "$WORK/config/labwc"
  compositor "$WORK/labwc.log" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    labwc -C "$WORK/config/labwc"
  as_user wlr-randr --output HEADLESS-1 --custom-mode 800x600 || fail "wlr-randr could not set the size"
  start BG swaybg -c "$DESK"
  sleep 0.5
  start LOCK "$SAVER_BIN" --lock
  wait_locked HEADLESS-1 "$WORK/labwc.png" || fail "labwc: the output is not locked with sparks"
  # labwc gives the seat a keyboard only with the first virtual one: a
  # first wtype makes it, and Escape clears what it brought.
  typed x
  sleep 0.3
  typed -k Escape "$PASSWORD" -k Return
  ends_within 10 "$LOCK" || fail "labwc: the right password did not end the lock"
  [ "$(status_of "$LOCK")" = 0 ] || fail "labwc: exit status after the right password"
  kill -TERM "$COMPOSITOR_PID"; ends_within 5 "$COMPOSITOR_PID" || fail "labwc did not end"
fi

# weston 14 has no ext-session-lock: one line, status 1.
weston --version
compositor "$WORK/weston.log" weston --backend=headless --renderer=pixman --socket=wl-test \
  --width=640 --height=480 --idle-time=0
rc=0; as_user timeout 10 "$SAVER_BIN" --lock 2> "$WORK/weston.err" || rc=$?
[ "$rc" = 1 ] || fail "--lock under weston: status $rc"
[ "$(wc -l < "$WORK/weston.err")" = 1 ] && grep -q ext_session_lock "$WORK/weston.err" ||
  fail "--lock under weston said: $(cat "$WORK/weston.err")"
echo "PASS: lock under sway 1.10 and labwc, and weston 14's refusal"
