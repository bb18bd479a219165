#!/usr/bin/env bash
# What the Flurvane extension costs under headless GNOME Shell 48, against
# GNOME's own background: the renderer's and gnome-shell's share of one
# core (per cent, over SECONDS_EACH seconds, default 10) on the desktop,
# under a maximized and a full-screen window (weston-flower, which draws
# once), in the overview and while locked, at
# 1280x720 and 1920x1080; or, with SHOTS=DIR, the desktop (a window over
# the sparks) and the lock screen as PNG in DIR, showing the test aids' held
# frame (and figures of no meaning). Not a test: it prints
# figures. Runs inside the Debian 13 root, after a build of the tree
# (the ci-gcc preset's flurvane and flurvane-render):
#
#   scripts/test.d/debian13.sh --shell <<'EOF'
#   cd /src && cmake --preset ci-gcc && cmake --build --preset ci-gcc --target flurvane flurvane-render wl-pointer-probe
#   SHOTS=/src/docs bash tests/e2e/debian13/gnome/cpu.sh
#   EOF
#
# The shell runs on llvmpipe (no GPU), so its figures are the software
# renderer's: a GPU takes most of that work off the processor.
source "$SRC/tests/e2e/debian13/lib/gnome.bash"
SECONDS_EACH=${SECONDS_EACH:-10}
gnome-shell --version
start_session_bus
start_system_fakes

row() { printf '%-10s %-22s %-10s %9s %12s\n' "$@"; }
row size state background renderer gnome-shell
# measure SIZE STATE BACKGROUND: the two shares over SECONDS_EACH at once.
measure() {
  local r=${RENDERER:-} a b ra rb hz
  hz=$(getconf CLK_TCK)
  a=$(cpu_ticks "$SHELL_PID"); [ -n "$r" ] && ra=$(cpu_ticks "$r")
  sleep "$SECONDS_EACH"
  b=$(cpu_ticks "$SHELL_PID"); [ -n "$r" ] && rb=$(cpu_ticks "$r")
  local shell_share renderer_share=-
  shell_share=$(awk -v d=$((b - a)) -v hz="$hz" -v s="$SECONDS_EACH" 'BEGIN { printf "%.1f", 100 * d / hz / s }')
  [ -n "$r" ] && renderer_share=$(awk -v d=$((rb - ra)) -v hz="$hz" -v s="$SECONDS_EACH" 'BEGIN { printf "%.1f", 100 * d / hz / s }')
  row "$1" "$2" "$3" "$renderer_share" "$shell_share"
}

# The pictures show the test aids' held frame (frame 240 at step 0.1), so
# the figures of such a run are a held frame's, not a moving one's.
aids=()
[ -n "${SHOTS:-}" ] && aids=("${AIDS[@]}")
for size in 1280x720 1920x1080; do
  GNOME_ENV=("${aids[@]}")
  start_gnome --virtual-monitor "$size"
  W=${size%x*} H=${size#*x}
  for background in gnome flurvane; do
    RENDERER=
    if [ $background = flurvane ]; then
      shell_eval "Main.extensionManager.enableExtension('$UUID')" >/dev/null
      for _ in $(seq 100); do RENDERER=$(renderers); [ -n "$RENDERER" ] && break; sleep 0.1; done
      [ -n "$RENDERER" ] || fail "no renderer"
      wait_true 'global.get_window_actors().some(a => (a.meta_window.get_title() ?? "").startsWith("Flurvane_Wallpaper "))' 20 ||
        fail "no renderer window"
    else
      shell_eval "Main.extensionManager.disableExtension('$UUID')" >/dev/null
      for _ in $(seq 100); do [ -z "$(renderers)" ] && break; sleep 0.05; done
    fi
    sleep 2
    measure "$size" desktop "$background"

    start FLOWER env WAYLAND_DISPLAY=wl-gnome weston-flower
    wait_true 'global.get_window_actors().some(a => a.meta_window.get_title() === "Flower")' 20 ||
      fail "weston-flower shows no window: $(shell_eval "JSON.stringify(global.get_window_actors().map(a => [a.meta_window.get_title(), a.meta_window.get_wm_class()]))")"
    if [ $background = flurvane ] && [ -n "${SHOTS:-}" ] && [ $size = 1280x720 ]; then
      sleep 1
      shell_shot "$WORK/desktop.png"
      cp "$WORK/desktop.png" "$SHOTS/gnome-desktop.png"
    fi
    shell_eval 'global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() === "Flower").forEach(w => w.maximize(imports.gi.Meta.MaximizeFlags.BOTH)); true' >/dev/null
    wait_true 'global.get_window_actors().map(a => a.meta_window).some(w => w.get_title() === "Flower" && w.get_maximized() === imports.gi.Meta.MaximizeFlags.BOTH)' ||
      fail "no maximized window"
    sleep 2
    measure "$size" "maximized window" "$background"
    shell_eval 'global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() === "Flower").forEach(w => w.make_fullscreen()); true' >/dev/null
    wait_true 'Main.layoutManager.monitors[0].inFullscreen' || fail "no full-screen window"
    sleep 2
    measure "$size" "full-screen window" "$background"
    kill -TERM "$FLOWER"; ends_within 5 "$FLOWER" || true

    shell_eval 'Main.overview.show(); true' >/dev/null
    wait_true 'Main.overview.visible && !Main.overview.animationInProgress' || fail "no overview"
    sleep 2
    measure "$size" overview "$background"
    shell_eval 'Main.overview.hide(); true' >/dev/null
    wait_true '!Main.overview.visible' || fail "the overview stays"

    shell_eval 'Main.messageTray.getSources().forEach(s => s.destroy()); true' >/dev/null
    as_user DBUS_SESSION_BUS_ADDRESS="$BUS" gdbus call --session --dest org.gnome.ScreenSaver \
      --object-path /org/gnome/ScreenSaver --method org.gnome.ScreenSaver.Lock >/dev/null || fail "Lock"
    wait_true 'Main.screenShield.locked' 20 || fail "the screen did not lock"
    # Awake (the clock shown) before the figures and the picture.
    for _ in $(seq 50); do
      shell_eval 'Main.screenShield._wakeUpScreen(); true' >/dev/null
      sleep 0.2
      shell_shot "$WORK/lock.png"
      gt "$(lit "$WORK/lock.png")" 0 && break
    done
    gt "$(lit "$WORK/lock.png")" 0 || fail "the lock screen stays black"
    if [ $background = flurvane ] && [ -n "${SHOTS:-}" ] && [ $size = 1280x720 ]; then
      cp "$WORK/lock.png" "$SHOTS/gnome-lock.png"
    fi
    # Kept awake while measured: without an input device the lock screen
    # goes black again (its curtain) within a second or so.
    ( while :; do shell_eval 'Main.screenShield._wakeUpScreen(); true' >/dev/null 2>&1; sleep 0.5; done ) &
    waker=$!
    measure "$size" locked "$background"
    kill "$waker"; wait "$waker" 2>/dev/null || true
    shell_eval 'Main.screenShield.deactivate(false); true' >/dev/null
    wait_true '!Main.screenShield.locked && !Main.sessionMode.isLocked' 20 || fail "still locked"
  done
  grep 'Flurvane:' "$WORK/gnome.log" | sed 's/^/  log: /'
  kill -TERM "$SHELL_PID"; ends_within 10 "$SHELL_PID" || fail "gnome-shell does not end"
  wait "$SHELL_PID" 2>/dev/null || true
done
