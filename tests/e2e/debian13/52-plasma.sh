#!/usr/bin/env bash
# KDE Plasma 6 with the package's wallpaper plugin (org.flurvane.wallpaper,
# the Debian 12 build): kscreenlocker_greet --testing on a bare Xvfb shows
# sparks; then kwin nested in an Xvfb at 1280x720 with plasmashell: the
# plugin set through evaluateScript shows, under the test aids, exactly
# flurvane-render's held frame above the panel, and without them sparks
# that move; Plasma's own lock screen (WallpaperPlugin=ours, started by
# kwin) shows sparks behind the greeter, under the test aids exactly
# flurvane-render's held frame below its clock, and the typed password unlocks it,
# also over a Flurvane.ini of 300 kB of random bytes, which the desktop
# survives too; the settings page in the desktop's wallpaper dialog and in
# System Settings' Screen Locking saves the settings dialog's bytes on Apply.
#
# FLURVANE_PLASMA_MEASURE=DIR (by hand, in `scripts/test.d/debian13.sh
# --shell`) also measures plasmashell's CPU with ours and with Plasma's
# image wallpaper at 1280x720 and 1920x1080, the greeter's, and the time
# from Lock to the first sparks, and keeps screenshots in DIR.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
for tool in plasmashell kwin_wayland qdbus6 Xvfb xdotool; do command -v $tool >/dev/null || skip "$tool is not installed"; done
ID=org.flurvane.wallpaper
[ -f /usr/share/plasma/wallpapers/$ID/metadata.json ] || skip "no $ID installed (the package was built without Qt 6 Quick)"
GREETER=/usr/lib/$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)/libexec/kscreenlocker_greet
[ -x "$GREETER" ] || GREETER=$(ls /usr/lib/*/libexec/kscreenlocker_greet 2>/dev/null | head -n1)
[ -x "$GREETER" ] || skip "kscreenlocker_greet is not installed"
MEASURE=${FLURVANE_PLASMA_MEASURE:-}
# Frame 120 at the common step: the greeter draws in software here, a few
# frames a second on 2 cores, so the held frame comes sooner than 240's.
HOLD=120
AIDS=(FLURVANE_TEST_TIME_STEP=$STEP FLURVANE_TEST_HOLD_FRAME=$HOLD)
PASSWORD='Flurvane-test-9'
echo "$TEST_USER:$PASSWORD" | chpasswd || fail "chpasswd"
dpkg-query -W plasma-workspace kwin-wayland libkscreenlocker6
CAPTURE=xvfb
# Plasma's session, in the bus's own environment too: services it starts
# (kactivitymanagerd) need it.
SESSION=(XDG_SESSION_TYPE=wayland KDE_FULL_SESSION=true KDE_SESSION_VERSION=6 XDG_CURRENT_DESKTOP=KDE)

# area FILE OUT: the part of a capture no panel covers (the panel is at the
# bottom: the top 600 lines of 720).
area() { convert "$1" -crop "${AREA:-1280x600+0+0}" +repage "$2"; }
sparks() { area "$1" "$WORK/area.png" && gt "$(saturation "$WORK/area.png")" 0.5; }
# wait_sparks FILE [TRIES]: captures until the area shows saturated colour.
wait_sparks() {
  for _ in $(seq "${2:-100}"); do
    capture screen "$1"
    sparks "$1" && return 0
    sleep 0.2
  done
  return 1
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
cpu_share() {  # cpu_share PID SECONDS: per cent of one core
  local a b; a=$(cpu_ticks "$1"); sleep "$2"; b=$(cpu_ticks "$1")
  awk -v d=$((b - a)) -v hz="$(getconf CLK_TCK)" -v s="$2" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}
dbus_call() { as_user DBUS_SESSION_BUS_ADDRESS="$BUS" qdbus6 "$@"; }
# The process the greeter runs as (kwin starts it).
greeter_pid() {
  local p
  for p in /proc/[0-9]*; do [ "$(readlink "$p/exe" 2>/dev/null)" = "$GREETER" ] && { basename "$p"; return 0; }; done
  return 1
}
shot() { [ -z "$MEASURE" ] || cp "$1" "$MEASURE/$2"; }

# --- the greeter's test mode on a bare Xvfb, with the test aids
mkdir -p "$WORK/config"
as_user sh -c "mkdir -p '$WORK/config' && printf '[Greeter]\nWallpaperPlugin=$ID\n' > '$WORK/config/kscreenlockerrc'"
start_session_bus
start_xvfb 1280x720
start GREET env DBUS_SESSION_BUS_ADDRESS="$BUS" DISPLAY="$XVFB" QT_QPA_PLATFORM=xcb "${AIDS[@]}" \
  "$GREETER" --testing > "$WORK/greet-testing.log" 2>&1
XWINDOW=
wait_sparks "$WORK/testing.png" || fail "no sparks in kscreenlocker_greet --testing: $(tail -5 "$WORK/greet-testing.log")"
running "$GREET" || fail "kscreenlocker_greet --testing ended"
kill -TERM "$GREET"; ends_within 5 "$GREET" || kill -KILL "$GREET" 2>/dev/null
note "kscreenlocker_greet --testing: sparks"
kill -TERM "$XVFB_PID"; ends_within 5 "$XVFB_PID" || true

# start_plasma WxH AIDS...: kwin nested in a new Xvfb of that size, then
# plasmashell with the given variables; PLASMA is its process.
start_plasma() {
  local size=$1; shift
  start_xvfb "$size"
  compositor "$WORK/kwin.log" DBUS_SESSION_BUS_ADDRESS="$BUS" DISPLAY="$XVFB" KWIN_COMPOSE=Q "$@" \
    kwin_wayland --x11-display "$XVFB" --socket wl-test --width "${size%x*}" --height "${size#*x}"
  nested_window
  XWINDOW=
  start PLASMA env DBUS_SESSION_BUS_ADDRESS="$BUS" QT_QPA_PLATFORM=wayland "${SESSION[@]}" "$@" \
    plasmashell --no-respawn > "$WORK/plasmashell.log" 2>&1
}
stop_plasma() {
  kill -TERM "$PLASMA"; ends_within 10 "$PLASMA" || kill -KILL "$PLASMA" 2>/dev/null
  kill -TERM "$COMPOSITOR_PID"; ends_within 10 "$COMPOSITOR_PID" || kill -KILL "$COMPOSITOR_PID" 2>/dev/null
  kill -TERM "$XVFB_PID"; ends_within 5 "$XVFB_PID" || true
  WAYLAND_NAME=
}
# set_wallpaper PLUGIN: on every desktop, once plasmashell answers (30 s).
set_wallpaper() {
  local script="var ds=desktops(); for (var i=0;i<ds.length;i++){ ds[i].wallpaperPlugin='$1'; } print(desktops()[0].wallpaperPlugin)"
  for _ in $(seq 150); do
    running "$PLASMA" || fail "plasmashell ended: $(tail -5 "$WORK/plasmashell.log")"
    [ "$(dbus_call org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript "$script" 2>/dev/null)" = "$1" ] && return 0
    sleep 0.2
  done
  fail "plasmashell did not take the wallpaper $1: $(tail -5 "$WORK/plasmashell.log")"
}

# The bus, again with the session's variables in its environment.
kill -TERM "${PIDS[0]}"; ends_within 5 "${PIDS[0]}" || true
rm -f "$RUN/bus"
as_user WAYLAND_DISPLAY=wl-test QT_QPA_PLATFORM=wayland "${SESSION[@]}" \
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$RUN/bus" > "$WORK/dbus.log" 2>&1 &
PIDS+=("$!")
for _ in $(seq 100); do [ -S "$RUN/bus" ] && break; sleep 0.05; done
[ -S "$RUN/bus" ] || fail "the session bus did not start"

# --- the desktop, with the test aids: the held frame above the panel
start_plasma 1280x720 "${AIDS[@]}"
set_wallpaper $ID
render 1280x720 "$WORK/r.png"
area "$WORK/r.png" "$WORK/r-area.png"
held=
for _ in $(seq 120); do
  capture screen "$WORK/desk.png"
  area "$WORK/desk.png" "$WORK/desk-area.png"
  same_pixels "$WORK/desk-area.png" "$WORK/r-area.png" && { held=1; break; }
  sleep 0.25
done
[ -n "$held" ] || fail "plasmashell's wallpaper is not flurvane-render's held frame above the panel: $(tail -5 "$WORK/plasmashell.log")"
note "the desktop: flurvane-render's frame $HOLD, exact above the panel"
shot "$WORK/desk.png" plasma-desktop-held.png

# --- the lock screen, started by kwin (which has the aids): sparks behind
# the greeter, the password unlocks
lock_and_unlock() {  # lock_and_unlock WHAT
  local t0 t1 pid
  t0=$(date +%s%N)
  dbus_call org.kde.screensaver /ScreenSaver org.freedesktop.ScreenSaver.Lock || fail "Lock ($1)"
  # The lock screen is up when kwin's greeter runs and the screen is no
  # longer the desktop's; then its sparks.
  for i in $(seq 300); do
    pid=$(greeter_pid || true)
    # A Lock that came while kwin was still ending the last lock is asked
    # again (every 5 s).
    if [ -z "$pid" ] && [ $((i % 50)) = 0 ]; then
      dbus_call org.kde.screensaver /ScreenSaver org.freedesktop.ScreenSaver.Lock >/dev/null || true
    fi
    if [ -n "$pid" ]; then
      capture screen "$WORK/locked.png"
      area "$WORK/locked.png" "$WORK/locked-area.png"
      ! same_pixels "$WORK/locked-area.png" "$WORK/desk-area.png" && sparks "$WORK/locked.png" && break
    fi
    sleep 0.1
  done
  t1=$(date +%s%N)
  [ -n "$pid" ] || fail "kwin started no greeter ($1): $(grep -v applications.menu "$WORK/kwin.log" | tail -25)"
  sparks "$WORK/locked.png" || fail "no sparks on the lock screen ($1): $(tail -5 "$WORK/kwin.log")"
  [ "$(dbus_call org.kde.screensaver /ScreenSaver org.freedesktop.ScreenSaver.GetActive)" = true ] ||
    fail "the lock screen is not active ($1)"
  note "lock ($1): sparks $(( (t1 - t0) / 1000000 )) ms after Lock"
  shot "$WORK/locked.png" "plasma-lock-$2.png"
  if [ "$2" = default ]; then
    # With kwin's test aids the greeter holds flurvane-render's frame too:
    # exact below the clock, where the greeter draws nothing (the greeter
    # draws in software here, a few frames a second: 60 s at most).
    convert "$WORK/r.png" -crop 1280x500+0+220 +repage "$WORK/r-lock.png"
    held=
    for _ in $(seq 200); do
      capture screen "$WORK/locked.png"
      convert "$WORK/locked.png" -crop 1280x500+0+220 +repage "$WORK/locked-area.png"
      same_pixels "$WORK/locked-area.png" "$WORK/r-lock.png" && { held=1; break; }
      sleep 0.2
    done
    [ -n "$held" ] || fail "the lock screen does not hold flurvane-render's frame below the clock"
    note "lock ($1): flurvane-render's frame $HOLD, exact below the clock"
  fi
  if [ -n "$MEASURE" ]; then
    sleep 6  # past the first span, whose sparks stay at the top left corner
    capture screen "$WORK/locked.png"; shot "$WORK/locked.png" "plasma-lock-$2.png"
    note "MEASURE greeter CPU ($1): $(cpu_share "$pid" 10)% of a core"
  fi
  # A pointer move and a click bring the password field.
  as_user DISPLAY="$XVFB" xdotool mousemove 640 300 sleep 0.3 mousemove 650 310 click 1 || fail "xdotool"
  sleep 1.5
  as_user DISPLAY="$XVFB" xdotool type --delay 40 "$PASSWORD" || fail "xdotool type"
  as_user DISPLAY="$XVFB" xdotool key Return
  for _ in $(seq 75); do
    [ "$(dbus_call org.kde.screensaver /ScreenSaver org.freedesktop.ScreenSaver.GetActive)" = false ] && break
    sleep 0.2
  done
  [ "$(dbus_call org.kde.screensaver /ScreenSaver org.freedesktop.ScreenSaver.GetActive)" = false ] ||
    { capture screen "$WORK/still-locked.png"; shot "$WORK/still-locked.png" plasma-still-locked.png; fail "the password did not unlock ($1)"; }
  running "$PLASMA" || fail "plasmashell ended ($1)"
  # The greeter ends after the unlock; the next lock starts a new one.
  for _ in $(seq 100); do greeter_pid >/dev/null || break; sleep 0.2; done
  note "lock ($1): unlocked by the password"
}
lock_and_unlock "the default settings" default

# A hostile settings file: read by the greeter, followed by the desktop.
as_user sh -c "mkdir -p '$WORK/config/flurvane' && head -c 300000 /dev/urandom > '$WORK/config/flurvane/Flurvane.ini'"
lock_and_unlock "300 kB of random bytes in Flurvane.ini" hostile
running "$PLASMA" || fail "plasmashell ended over the random Flurvane.ini"
as_user rm -f "$WORK/config/flurvane/Flurvane.ini"
stop_plasma

# --- the desktop without the aids: sparks, moving
start_plasma 1280x720
set_wallpaper $ID
wait_sparks "$WORK/a.png" || fail "no sparks on the desktop: $(tail -5 "$WORK/plasmashell.log")"
sleep 0.5
capture screen "$WORK/b.png"
area "$WORK/a.png" "$WORK/a-area.png"; area "$WORK/b.png" "$WORK/b-area.png"
same_pixels "$WORK/a-area.png" "$WORK/b-area.png" && fail "the sparks do not move"
grep -i 'flurvane wallpaper' "$WORK/plasmashell.log" && fail "the wallpaper complained"
note "the desktop: sparks, moving"
shot "$WORK/b.png" plasma-desktop.png

# --- the settings page in both of Plasma's dialogs: a click on a "random"
# switch and Apply write Flurvane.ini with the bytes the settings dialog
# writes for those values (tests/e2e/dialog). The places clicked are those
# of Plasma 6.3's dialogs at 1280x720 with the panel at the bottom.
KEYS=('\273\262\275\336' '\224\232\224\255\223x' '\224\362\216U\223x' '\220\224\227\312' '\275\312\337\335'
      '\273\262\275\336(\327\335\300\336\321)' '\224\232\224\255\223x(\327\335\300\336\321)'
      '\224\362\216U\223x(\327\335\300\336\321)' '\220\224\227\312(\327\335\300\336\321)')
ini_bytes() { local i=0 v; printf '[Section]\r\n'; for v in "$@"; do printf "${KEYS[i]}= %s\r\n" "$v"; i=$((i + 1)); done; }
INI=$WORK/config/flurvane/Flurvane.ini
click() { as_user DISPLAY="$XVFB" xdotool mousemove "$1" "$2" sleep 0.3 click "${3:-1}"; sleep "${4:-2}"; }
saved_as() {  # saved_as WHAT VALUES...: the file holds those values (10 s)
  local what=$1; shift
  for _ in $(seq 50); do cmp -s "$INI" <(ini_bytes "$@") && return 0; sleep 0.2; done
  capture screen "$WORK/page.png"; shot "$WORK/page.png" "plasma-page-failed.png"
  fail "$what: Flurvane.ini is not the dialog's bytes for $*: $(od -c "$INI" 2>&1 | head -3)"
}
# The desktop's dialog: the context menu's "Desktop and Wallpaper", the
# size's switch, Apply (which calls the page's saveConfig()).
click 640 300 3
click 748 317 1 4
click 810 212
click 862 603
saved_as "the desktop's wallpaper dialog" 3 10 10 800 5 0 1 1 1
click 982 68  # the dialog's close box
note "the desktop's wallpaper dialog: the page saved Flurvane.ini"
# System Settings' Screen Locking: Configure Appearance, the explosion's
# switch, Apply (which stores the page's value and no longer needs saving).
start SETTINGS env DBUS_SESSION_BUS_ADDRESS="$BUS" QT_QPA_PLATFORM=wayland "${SESSION[@]}" \
  systemsettings kcm_screenlocker > "$WORK/systemsettings.log" 2>&1
sleep 8
click 1000 57 1 4
click 914 215
click 1056 657
saved_as "the lock screen's settings" 3 10 10 800 5 0 0 1 1
kill -TERM "$SETTINGS"; ends_within 10 "$SETTINGS" || kill -KILL "$SETTINGS" 2>/dev/null
note "the lock screen's settings: the page saved Flurvane.ini"
running "$PLASMA" || fail "plasmashell ended after the settings were saved"
as_user rm -f "$INI"

if [ -n "$MEASURE" ]; then
  # Without the aids: the speed measured, the real rate.
  sleep 6
  capture screen "$WORK/desk.png"; shot "$WORK/desk.png" plasma-desktop.png
  note "MEASURE plasmashell CPU 1280x720, ours: $(cpu_share "$PLASMA" 10)% of a core"
  lock_and_unlock "measured, ours" measured
  as_user sh -c "printf '[Greeter]\nWallpaperPlugin=org.kde.image\n' > '$WORK/config/kscreenlockerrc'"
  lock_and_unlock_image() {
    dbus_call org.kde.screensaver /ScreenSaver org.freedesktop.ScreenSaver.Lock || fail "Lock (image)"
    local pid=
    for _ in $(seq 200); do pid=$(greeter_pid || true); [ -n "$pid" ] && break; sleep 0.1; done
    [ -n "$pid" ] || fail "no greeter with org.kde.image"
    sleep 4
    note "MEASURE greeter CPU (org.kde.image): $(cpu_share "$pid" 10)% of a core"
    as_user DISPLAY="$XVFB" xdotool mousemove 640 300 sleep 0.3 mousemove 650 310 click 1; sleep 1.5
    as_user DISPLAY="$XVFB" xdotool type --delay 40 "$PASSWORD"; as_user DISPLAY="$XVFB" xdotool key Return
    for _ in $(seq 75); do [ "$(dbus_call org.kde.screensaver /ScreenSaver org.freedesktop.ScreenSaver.GetActive)" = false ] && break; sleep 0.2; done
  }
  lock_and_unlock_image
  # compare SIZE: plasmashell with each wallpaper in turn, twice.
  compare() {
    local round plugin
    for round in 1 2; do
      for plugin in org.kde.image $ID; do
        set_wallpaper $plugin; sleep 8
        note "MEASURE plasmashell CPU $1, $plugin: $(cpu_share "$PLASMA" 10)% of a core"
      done
    done
  }
  compare 1280x720
  stop_plasma
  start_plasma 1920x1080
  compare 1920x1080
fi
stop_plasma
echo "PASS: Plasma 6: the wallpaper on the desktop and the lock screen"
