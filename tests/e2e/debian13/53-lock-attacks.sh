#!/usr/bin/env bash
# flurvane --lock attacked under sway 1.10, each way a lock screen has been
# fooled, held or starved, and what it shows. PAM is a stand-in (pam_exec)
# so a check can hang, send a text or take a while: the lock's password
# check is the same PAM conversation whatever the module.
#
#  - the first key of the seat's first keyboard (held: it comes in the
#    keyboard's enter) and of a keyboard switched to is not lost;
#  - a held instance file does not make --lock --daemonize say "locked":
#    the parent returns with the session locked;
#  - limits lowered on the running lock (prlimit) do not refuse the right
#    password; limits at start refuse before the lock with one line;
#  - a hung check is abandoned (--check-timeout), Escape abandons one at
#    once, a killed locker leaves no child behind and a new locker takes over;
#  - a dead key composes (the password café-test);
#  - 60 output scales then back, and scale 80, keep the lock's memory bounded;
#  - Caps Lock, PAM's text, the fingerprint stand-in, --grace, the idle wipe,
#    a /s started while locked.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v wtype >/dev/null || skip "wtype is not installed"
DESK='#336699'
NONE=0.002
desk() { convert "$1" -alpha off -fill white -opaque "$DESK" -fill black +opaque white -format '%[fx:mean]' info:; }
# The share of an output in pure red: what sway shows of a session whose
# locker died, until another takes over.
abandoned() { convert "$1" -alpha off -fuzz 2% -fill white -opaque '#FF0000' -fill black +opaque white -format '%[fx:mean]' info:; }
wait_locked() {  # wait_locked FILE: HEADLESS-1 shows the lock (10 s at most)
  for _ in $(seq 50); do
    capture HEADLESS-1 "$1"
    gt "$(saturation "$1")" 0.5 && ! gt "$(desk "$1")" $NONE && ! gt "$(abandoned "$1")" 0.5 && return 0
    sleep 0.2
  done
  return 1
}
unlocked() { capture HEADLESS-1 "$WORK/u.png"; gt "$(desk "$WORK/u.png")" 0.9; }
ends_unlocked() {  # ends_unlocked SECONDS PID WHAT: status 0, desktop back
  ends_within "$1" "$2" || fail "$3: the lock still runs ($(cat "$WORK"/*.err 2>/dev/null | tail -3))"
  local rc; rc=$(status_of "$2")
  [ "$rc" = 0 ] || fail "$3: status $rc"
  sleep 0.3
  unlocked || fail "$3: the desktop is not back"
}

# The PAM stand-in, in place of the services for this case only (the cases
# after it share the root): the password in $WORK/password accepts; "hang" waits
# (its process id in $WORK/hung); "text" says something through PAM and
# refuses.
echo 'Flurvane-test-9' > "$WORK/password"
cat > /usr/local/bin/flurvane-pam-stand-in <<'EOS'
#!/bin/sh
given=$(tr -d '\000')
case $given in
  hang) echo $$ > "$STANDIN_DIR/hung"; exec sleep 600 ;;
  text) echo "Place your finger on the reader"; exit 1 ;;
esac
[ "$given" = "$(cat "$STANDIN_DIR/password")" ]
EOS
chmod 755 /usr/local/bin/flurvane-pam-stand-in
for f in flurvane flurvane-fingerprint; do [ -e /etc/pam.d/$f ] && cp -p /etc/pam.d/$f "$WORK/$f.pam"; done
restore_pam() {
  local f
  for f in flurvane flurvane-fingerprint; do
    if [ -e "$WORK/$f.pam" ]; then cp -p "$WORK/$f.pam" /etc/pam.d/$f; else rm -f /etc/pam.d/$f; fi
  done
  rm -f /usr/local/bin/flurvane-pam-stand-in
}
trap 'restore_pam; cleanup' EXIT
chmod 644 "$WORK/password"; chmod 777 "$WORK"
printf 'auth required pam_exec.so stdout expose_authtok /usr/bin/env STANDIN_DIR=%s /usr/local/bin/flurvane-pam-stand-in\n' \
  "$WORK" > /etc/pam.d/flurvane
# The fingerprint stand-in: a finger after a second.
echo 'auth required pam_exec.so /bin/sleep 1' > /etc/pam.d/flurvane-fingerprint
PW=$(cat "$WORK/password")
hung_gone() { [ -s "$WORK/hung" ] && kill "$(cat "$WORK/hung")" 2>/dev/null; rm -f "$WORK/hung"; }
lock() {  # lock NAME [OPTIONS...]: a foreground lock, in place
  local name=$1; shift
  start "$name" sh -c "exec env LANG=en_US.UTF-8 '$SAVER_BIN' --lock $* 2> '$WORK/$name.err'"
  wait_locked "$WORK/$name.png" || fail "$name: not locked"
}

start_sway "output * bg $DESK solid_color"

# The first key of the seat's first keyboard, with no Shift before it.
# The seat has no keyboard until wtype makes one, and the lock gets its own
# only once told of it: keys pressed and released before then reach no
# client at all. A key still held comes in the keyboard's enter, and
# counts at its release: the first one is held long enough to be there
# (wtype names a held key case-blind: this password starts in lower case).
echo 'first-test-9' > "$WORK/password"
t0=$(date +%s%N)
lock FIRST
echo "lock: in place after $((($(date +%s%N) - t0) / 1000000)) ms"
as_user wtype -P f -s 300 -p f irst-test-9 -k Return || fail "wtype"
ends_unlocked 5 "$FIRST" "the first key of a new keyboard"
echo "$PW" > "$WORK/password"
# From here on the seat always has a keyboard, as a machine with one
# plugged in does, and each wtype is a switch to another: its first key
# comes right after its keymap.
start KEYBOARD wtype -s 600000
sleep 0.5
lock SECOND
as_user wtype "$PW" -k Return || fail "wtype"
ends_unlocked 5 "$SECOND" "the first key of another keyboard"

# A same-user process holds the lock's instance file: --daemonize still
# locks, and returns only once the session is.
socket="$RUN/$WAYLAND_NAME"
file=$(printf '%s/flurvane-lock-%x-%x.lock' "$RUN" "$(stat -c %d "$socket")" "$(stat -c %i "$socket")")
start HOLDER flock "$file" sleep 300
sleep 0.3
as_user "$SAVER_BIN" --lock --daemonize || fail "--daemonize beside a held file: status $?"
capture HEADLESS-1 "$WORK/held.png"
gt "$(desk "$WORK/held.png")" $NONE && fail "--daemonize returned 0 with the desktop in view (a held instance file)"
# The parent returns at the compositor's word, before the lock's surfaces
# have the keyboard: keys typed before they are shown reach no one.
wait_locked "$WORK/held.png" || fail "the daemonized lock shows no prompt"
# (By the program's path: other runs on this machine may use the same user.)
locker=$(pgrep -o -u "$TEST_USER" -f -- "^$SAVER_BIN --lock")
[ -n "$locker" ] || fail "no daemonized locker"
# A /s started now refuses (swayidle's timeout again): it would take the
# keyboard under the lock.
out=$(as_user timeout 5 "$SAVER_BIN" /s 2>&1) || fail "/s under the lock: status $?"
echo "$out" | grep -q 'lock screen locks' || fail "/s under the lock said: $out"
as_user wtype "$PW" -k Return
for _ in $(seq 50); do kill -0 "$locker" 2>/dev/null || break; sleep 0.1; done
kill -0 "$locker" 2>/dev/null && fail "the daemonized lock did not end with the password"
kill "$HOLDER"

# Limits lowered on the running lock cannot refuse the right password.
# (A few descriptors beyond those open: the keyboard's keymap comes as one.)
lock LIMITED
open_now=$(ls "/proc/$LIMITED/fd" | wc -l)
as_user prlimit --pid "$LIMITED" --nproc=1 --nofile=$((open_now + 3)) || fail "prlimit"
as_user wtype "$PW" -k Return
ends_unlocked 5 "$LIMITED" "after prlimit --nproc=1 --nofile=$((open_now + 3))"
echo "lock: unlocked after prlimit --nproc=1 --nofile=$((open_now + 3)) ($open_now open)"

# Limits at start: one line, status 1, no lock asked for.
rc=0; as_user timeout -s KILL 10 sh -c "ulimit -n 8; exec '$SAVER_BIN' --lock" 2> "$WORK/n.err" || rc=$?
[ "$rc" = 1 ] && [ "$(wc -l < "$WORK/n.err")" = 1 ] || fail "ulimit -n 8: status $rc, $(cat "$WORK/n.err")"
unlocked || fail "ulimit -n 8 left the session locked"
# At the process limit (1: no fork, no thread can be had).
rc=0; as_user timeout -s KILL 10 bash -c "ulimit -u 1; exec '$SAVER_BIN' --lock" 2> "$WORK/u.err" || rc=$?
[ "$rc" = 1 ] && [ "$(wc -l < "$WORK/u.err")" = 1 ] || fail "ulimit -u: status $rc, $(cat "$WORK/u.err")"
unlocked || fail "ulimit -u left the session locked"
echo "lock: refused at start: $(cat "$WORK/n.err") / $(cat "$WORK/u.err")"

# A hung PAM stack: abandoned after --check-timeout, the next attempt taken.
lock HUNG --check-timeout 2
as_user wtype hang -k Return
for _ in $(seq 50); do [ -s "$WORK/hung" ] && break; sleep 0.1; done
[ -s "$WORK/hung" ] || fail "the hung check did not start"
sleep 2.5
hung_gone
as_user wtype "$PW" -k Return
ends_unlocked 5 "$HUNG" "after a check that hung"
# Escape abandons at once (the default timeout is 30 s).
lock ESCAPE
as_user wtype hang -k Return
for _ in $(seq 50); do [ -s "$WORK/hung" ] && break; sleep 0.1; done
as_user wtype -k Escape "$PW" -k Return
ends_unlocked 5 "$ESCAPE" "Escape during a hung check"
hung_gone
# A locker killed during a check leaves nothing holding the display: a new
# locker takes over and unlocks.
lock KILLED
as_user wtype hang -k Return
for _ in $(seq 50); do [ -s "$WORK/hung" ] && break; sleep 0.1; done
kill -KILL "$KILLED"
# Any of our processes still alive (a zombie nobody has reaped is gone).
alive_ours() {
  local p
  for p in $(pgrep -u "$TEST_USER" -f -- "^$SAVER_BIN"); do
    case $(ps -o stat= -p "$p" 2>/dev/null) in Z*|'') ;; *) echo "$p"; return 0 ;; esac
  done
  return 1
}
for _ in $(seq 50); do alive_ours >/dev/null || break; sleep 0.1; done
alive_ours && fail "the killed locker's check outlived it"
hung_gone
capture HEADLESS-1 "$WORK/killed.png"
gt "$(desk "$WORK/killed.png")" $NONE && fail "the desktop shows after the locker was killed"
lock TAKEOVER
as_user wtype "$PW" -k Return
ends_unlocked 5 "$TAKEOVER" "the locker after a killed one"

# A dead key composes: dead_acute e is é.
echo 'café-test' > "$WORK/password"
lock DEAD
as_user wtype caf -k dead_acute e-test -k Return
ends_unlocked 5 "$DEAD" "café-test through a dead key"
echo "$PW" > "$WORK/password"

# 60 scales and back, then scale 80: the prompt's pictures stay bounded.
lock SCALES
rss() { ps -o rss= -p "$1" | tr -d ' '; }
before=$(rss "$SCALES")
for i in $(seq 60); do
  as_user swaymsg output HEADLESS-1 scale "$(awk -v i="$i" 'BEGIN { printf "%.2f", 1 + i * 0.25 }')" >/dev/null
  sleep 0.05
done
as_user swaymsg output HEADLESS-1 scale 1 >/dev/null
sleep 3
after=$(rss "$SCALES")
echo "lock: memory $((before / 1024)) MB, after 60 scales and back $((after / 1024)) MB"
[ $((after - before)) -lt 102400 ] || fail "60 scales grew the lock by $(((after - before) / 1024)) MB"
as_user swaymsg output HEADLESS-1 scale 80 >/dev/null
sleep 2
running "$SCALES" || fail "scale 80 ended the lock: status $(status_of "$SCALES")"
echo "lock: at scale 80 $(($(rss "$SCALES") / 1024)) MB"
as_user swaymsg output HEADLESS-1 scale 1 >/dev/null
sleep 0.5
as_user wtype "$PW" -k Return
ends_unlocked 5 "$SCALES" "after the scales"

# The fingerprint stand-in unlocks with nothing typed.
start FINGER env LANG=en_US.UTF-8 "$SAVER_BIN" --lock --fingerprint
ends_unlocked 10 "$FINGER" "--fingerprint"

# The grace: a movement at 2 s unlocks with --grace 5; at 7 s it does not.
start_pointer
pointer move 100 100
start GRACE env LANG=en_US.UTF-8 "$SAVER_BIN" --lock --grace 5 2> "$WORK/grace.err"
wait_locked "$WORK/grace.png" || fail "--grace 5: not locked"
# sway gives a surface that appeared under a still pointer its enter at the
# first move: the second is the movement.
pointer move 300 300
pointer move 320 320
ends_within 5 "$GRACE" || fail "a movement within --grace 5: the lock still runs"
rc=$(status_of "$GRACE")
[ "$rc" = 0 ] || fail "a movement within --grace 5: status $rc, $(cat "$WORK/grace.err")"
unlocked || fail "the desktop is not back after the grace"
lock LATE --grace 5
sleep 6
pointer move 100 100
pointer move 120 120
sleep 1
running "$LATE" || fail "a movement after the grace ended the lock"
as_user wtype "$PW" -k Return
ends_unlocked 5 "$LATE" "the password after the grace"

# A typed password left alone for 15 s is wiped: its rest alone is refused.
lock IDLE
as_user wtype "${PW:0:5}"
sleep 16
as_user wtype "${PW:5}" -k Return
sleep 1
running "$IDLE" || fail "a password finished after 16 s idle unlocked: it was not wiped"
as_user wtype "$PW" -k Return
ends_unlocked 5 "$IDLE" "the password after the wipe"

# What the lock shows: Caps Lock's amber line and PAM's text, in the strip
# under the dots (the prompt is centred: 400x430 on the 1024x768 output,
# --no-clock). Their dark bands darken the sparks behind, so only the text
# there is bright.
strip() {  # strip FILE COLOUR: the share of the strip under the dots in COLOUR
  convert "$1" -alpha off -crop 240x90+392+505 +repage -fuzz 12% -fill white -opaque "$2" -fill black +opaque white \
    -format '%[fx:mean]' info:
}
lock SHOWN --no-clock
capture HEADLESS-1 "$WORK/idle.png"
as_user wtype -M capslock -s 3000 -m capslock &
wtp=$!
sleep 1.5
capture HEADLESS-1 "$WORK/caps.png"
wait "$wtp"
sleep 0.5
capture HEADLESS-1 "$WORK/caps-off.png"
echo "lock: amber under the dots: idle $(strip "$WORK/idle.png" '#FFB326'), Caps Lock $(strip "$WORK/caps.png" '#FFB326'), off $(strip "$WORK/caps-off.png" '#FFB326')"
gt "$(strip "$WORK/caps.png" '#FFB326')" 0.002 || fail "Caps Lock on shows no warning"
gt "$(strip "$WORK/caps-off.png" '#FFB326')" 0.001 && fail "Caps Lock off still shows the warning"
as_user wtype text -k Return
sleep 1
capture HEADLESS-1 "$WORK/text.png"
echo "lock: white under the dots: idle $(strip "$WORK/idle.png" white), PAM's text $(strip "$WORK/text.png" white)"
gt "$(strip "$WORK/text.png" white)" "$(awk -v a="$(strip "$WORK/idle.png" white)" 'BEGIN { print a + 0.002 }')" ||
  fail "PAM's text does not show"
if [ -n "${LOCK_SHOTS:-}" ]; then cp "$WORK"/{caps,text}.png "$LOCK_SHOTS"/; fi
as_user wtype "$PW" -k Return
ends_unlocked 5 "$SHOWN" "the shown states"

kill -TERM "$COMPOSITOR_PID"; ends_within 5 "$COMPOSITOR_PID" || fail "sway did not end"
echo "PASS: the lock's attacks under sway 1.10"
