#!/usr/bin/env bash
# A flurvane /s started while swaylock 1.8 holds the session (sway 1.10) is
# hidden under the lock and gets no frame callbacks: it lets go of the
# keyboard, so the password typed reaches swaylock and ends it; shown
# again, the saver takes the keyboard back. Likewise on an output powered
# off. (A /s under Flurvane's own lock
# refuses to start: 53-lock-attacks.)
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v wtype >/dev/null || skip "wtype is not installed"
command -v swaylock >/dev/null || skip "swaylock is not installed"
PASSWORD='Flurvane-test-9'
echo "$TEST_USER:$PASSWORD" | chpasswd || fail "chpasswd"
# swaylock's PAM service includes login's, which this root (no login
# package) lacks: Debian's own first line of it while the case runs.
if [ ! -e /etc/pam.d/login ]; then
  echo '@include common-auth' > /etc/pam.d/login
  trap 'rm -f /etc/pam.d/login; cleanup' EXIT
fi

sway --version
swaylock --version
start_sway "output * bg #336699 solid_color"
start SWAYLOCK swaylock --color 000000
# swaylock's lock is in place once the layer surfaces are hidden: wait for
# its black on the output.
for _ in $(seq 50); do
  capture HEADLESS-1 "$WORK/locked.png"
  [ "$(convert "$WORK/locked.png" -alpha off -format '%[fx:mean]' info:)" = 0 ] && break
  sleep 0.2
done
start SAVER WAYLAND_DEBUG=client "$SAVER_BIN" /s 2> "$WORK/saver.log"
# The saver lets go of the keyboard once its first frame's callback has
# been missing for a second.
for _ in $(seq 100); do
  grep -q 'set_keyboard_interactivity(0)' "$WORK/saver.log" && break
  sleep 0.1
done
grep -q 'set_keyboard_interactivity(0)' "$WORK/saver.log" || fail "the hidden /s kept the keyboard"
# Each wtype is a new virtual keyboard; a Shift first takes its first key.
as_user wtype -k Shift_L "$PASSWORD" -k Return || fail "wtype"
ends_within 15 "$SWAYLOCK" || fail "swaylock did not take the password with /s running under it"
[ "$(status_of "$SWAYLOCK")" = 0 ] || fail "swaylock's status after the password"
# Shown again: the saver's frames come back and it holds the keyboard.
for _ in $(seq 100); do
  [ "$(grep -c 'set_keyboard_interactivity(1)' "$WORK/saver.log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c 'set_keyboard_interactivity(1)' "$WORK/saver.log")" -ge 2 ] ||
  fail "the /s shown again did not take the keyboard back"
running "$SAVER" || fail "the saver ended"
shown=
for _ in $(seq 50); do
  capture HEADLESS-1 "$WORK/shown.png"
  gt "$(saturation "$WORK/shown.png")" 0.5 && shown=1 && break
  sleep 0.2
done
[ -n "$shown" ] || fail "the saver is not shown after the unlock"
# The output powered off (swayidle's `output * power off`): no frames
# either, so the keys go there too until it is back on.
count() { grep -c "set_keyboard_interactivity($1)" "$WORK/saver.log"; }
waits_for() {  # waits_for VALUE N: N requests of VALUE, 10 s at most
  for _ in $(seq 100); do [ "$(count "$1")" -ge "$2" ] && return 0; sleep 0.1; done
  return 1
}
as_user swaymsg 'output * power off' >/dev/null || fail "power off"
waits_for 0 2 || fail "the /s on a powered-off output kept the keyboard"
as_user swaymsg 'output * power on' >/dev/null || fail "power on"
waits_for 1 3 || fail "the /s on the output powered on again did not take the keyboard back"
kill -TERM "$SAVER"; ends_within 5 "$SAVER" || fail "the saver did not end"
kill -TERM "$COMPOSITOR_PID"; ends_within 5 "$COMPOSITOR_PID" || fail "sway did not end"
