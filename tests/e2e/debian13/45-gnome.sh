#!/usr/bin/env bash
# GNOME Shell 48, headless, with the Flurvane extension: its one renderer
# (flurvane --wallpaper, started by the extension as the shell's own
# Wayland client) draws behind the desktop, out of the window list, under
# the top bar, which stays; the held frame is flurvane-render's exactly; a
# killed renderer is started again; a monitor turned on gets its own
# window from the same renderer; a maximized or full-screen window hides
# the monitor's sparks; the lock screen (with stand-ins for GDM and logind)
# shows them, also after a renderer killed there; the preferences open
# Flurvane's settings dialog; disabling the extension ends the renderer and
# leaves GNOME's background.
source "$SRC/tests/e2e/debian13/lib/gnome.bash"
gnome-shell --version
start_session_bus
start_system_fakes
# Moving first (no held frame), on the test aids' fixed step.
GNOME_ENV=(FLURVANE_TEST_TIME_STEP=$STEP)
start_gnome --virtual-monitor 1280x720 --virtual-monitor 1920x1080
monitor off Meta-1
wait_true 'Main.layoutManager.monitors.length === 1' || fail "the second monitor stays on"

WINDOWS='global.get_window_actors().map(a => a.meta_window).filter(w => (w.get_title() ?? "").startsWith("Flurvane_Wallpaper "))'
wait_true "$WINDOWS.length === 1" 20 || fail "no renderer window: $(grep -i flurvane "$WORK/gnome.log" | tail -5)"
[ "$(renderers | wc -l)" = 1 ] || fail "renderers running: $(renderers | wc -l)"
# A desktop window on its monitor, out of the window list, its actor hidden
# (shown through the clone), not full screen: the top bar stays.
got=$(shell_eval "JSON.stringify($WINDOWS.map(w => [w.get_title(), w.get_window_type() === imports.gi.Meta.WindowType.DESKTOP, w.get_monitor(), w.skip_taskbar, w.get_compositor_private().visible]))")
[ "$got" = '[[\\"Flurvane_Wallpaper Meta-0\\",true,0,true,false]]' ] || fail "the renderer's window: $got"
got=$(shell_eval 'JSON.stringify(global.display.get_tab_list(imports.gi.Meta.TabList.NORMAL_ALL, null).map(w => w.get_title()))')
[ "$got" = '[]' ] || fail "Alt+Tab's list: $got"
got=$(shell_eval 'JSON.stringify([Main.layoutManager.monitors[0].inFullscreen, Main.panel.visible && Main.layoutManager.panelBox.visible])')
[ "$got" = '[false,true]' ] || fail "full screen, top bar shown: $got"
PANEL=$(shell_eval 'Main.layoutManager.panelBox.height')
note "top bar: $PANEL px"
shell_shot "$WORK/a.png" 0 "$PANEL" 1280 $((720 - PANEL))
for _ in $(seq 20); do
  shell_shot "$WORK/b.png" 0 "$PANEL" 1280 $((720 - PANEL))
  same_pixels "$WORK/a.png" "$WORK/b.png" || break
  sleep 0.1
done
gt "$(lit "$WORK/b.png")" 0 || fail "no sparks below the top bar"
same_pixels "$WORK/a.png" "$WORK/b.png" && fail "the sparks do not move"
note "sparks behind the desktop, moving"

# The held frame, from a renderer started again after it was killed.
old=$(renderers)
shell_eval "imports.gi.GLib.setenv('FLURVANE_TEST_HOLD_FRAME', '$HOLD', true)" >/dev/null
kill -KILL "$old"
new=
for _ in $(seq 100); do new=$(renderers); [ -n "$new" ] && [ "$new" != "$old" ] && break; sleep 0.1; done
[ -n "$new" ] && [ "$new" != "$old" ] || fail "the killed renderer was not started again: $(grep -i flurvane "$WORK/gnome.log" | tail -3)"
note "killed renderer $old, started again as $new"
render 1280x720 "$WORK/r.png"
convert "$WORK/r.png" -crop "1280x$((720 - PANEL))+0+$PANEL" +repage "$WORK/r-below.png"
held=no
for _ in $(seq 100); do
  shell_shot "$WORK/h.png" 0 "$PANEL" 1280 $((720 - PANEL))
  same_pixels "$WORK/h.png" "$WORK/r-below.png" && { held=yes; break; }
  sleep 0.2
done
[ $held = yes ] || fail "the desktop below the top bar is not flurvane-render's frame"
note "the held frame below the top bar is flurvane-render's"

# A monitor turned on (1920x1080): a second window of the same renderer, on
# it, of its size.
monitor on Meta-1
FITS='(w => (m => m.x === w.get_frame_rect().x && m.y === w.get_frame_rect().y && m.width === w.get_frame_rect().width && m.height === w.get_frame_rect().height)(Main.layoutManager.monitors[w.get_monitor()]))'
wait_true "$WINDOWS.length === 2 && $WINDOWS.every(w => w.get_monitor() === global.backend.get_monitor_manager().get_monitor_for_connector(w.get_title().split(' ')[1]) && $FITS(w))" 20 ||
  fail "no window for the monitor turned on: $(shell_eval "JSON.stringify($WINDOWS.map(w => [w.get_title(), w.get_monitor()]))")"
[ "$(renderers)" = "$new" ] || fail "another renderer: $(renderers | tr '\n' ' ')"
CLONES='Main.layoutManager._bgManagers.map(m => m.backgroundActor.get_children().filter(c => c instanceof imports.gi.Clutter.Clone && c.visible).length)'
wait_true "JSON.stringify($CLONES) === '[1,1]'" || fail "clones in the backgrounds: $(shell_eval "JSON.stringify($CLONES)")"
shell_shot "$WORK/m1.png" 1280 0 1920 1080
for _ in $(seq 50); do gt "$(lit "$WORK/m1.png")" 0 && break; sleep 0.2; shell_shot "$WORK/m1.png" 1280 0 1920 1080; done
gt "$(lit "$WORK/m1.png")" 0 || fail "no sparks on the monitor turned on"
note "the monitor turned on has its own sparks"

# A maximized, then a full-screen window over the first monitor: its clone
# goes (nothing paints the renderer there), and comes back with the window
# gone.
start WINDOW env WAYLAND_DISPLAY=wl-gnome weston-simple-shm
SHM='global.get_window_actors().map(a => a.meta_window).find(w => w.get_title() === "simple-shm")'
wait_true "$SHM !== undefined" 20 || fail "weston-simple-shm shows no window"
shell_eval "const w = $SHM; w.move_to_monitor(0); w.maximize(imports.gi.Meta.MaximizeFlags.BOTH); true" >/dev/null
wait_true "$SHM.maximized_vertically && JSON.stringify($CLONES) === '[0,1]'" ||
  fail "under a maximized window: $(shell_eval "JSON.stringify([$SHM.maximized_vertically, $SHM.get_monitor(), $CLONES])")"
shell_eval "$SHM.unmaximize(imports.gi.Meta.MaximizeFlags.BOTH); true" >/dev/null
wait_true "JSON.stringify($CLONES) === '[1,1]'" || fail "after the unmaximize: $(shell_eval "JSON.stringify($CLONES)")"
shell_eval "$SHM.make_fullscreen(); true" >/dev/null
wait_true "Main.layoutManager.monitors[0].inFullscreen && JSON.stringify($CLONES) === '[0,1]'" ||
  fail "under a full-screen window: $(shell_eval "JSON.stringify([Main.layoutManager.monitors[0].inFullscreen, $CLONES])")"
kill -TERM "$WINDOW"; ends_within 5 "$WINDOW" || fail "weston-simple-shm still runs"
wait_true "JSON.stringify($CLONES) === '[1,1]'" || fail "the clone did not come back: $(shell_eval "JSON.stringify($CLONES)")"
note "a maximized or full-screen window takes its monitor's sparks away, and they come back"

# The lock screen.
as_user DBUS_SESSION_BUS_ADDRESS="$BUS" gdbus call --session --dest org.gnome.ScreenSaver \
  --object-path /org/gnome/ScreenSaver --method org.gnome.ScreenSaver.Lock >/dev/null || fail "Lock"
wait_true 'Main.screenShield.locked' 20 || fail "the screen did not lock: $(tail -3 "$WORK/gnome.log")"
shell_eval 'Main.screenShield._wakeUpScreen(); true' >/dev/null
LOCK_CLONES='Main.screenShield._dialog._backgroundGroup.get_children().filter(c => c instanceof imports.gi.Clutter.Clone).length'
wait_true "$LOCK_CLONES === 2" || fail "clones on the lock screen: $(shell_eval "$LOCK_CLONES")"
# The held frame there too, where the lock screen's clock and top bar leave
# it be (the right of the first monitor).
convert "$WORK/r.png" -crop 400x680+880+40 +repage "$WORK/r-lock.png"
held=no
for _ in $(seq 50); do
  # With no input device the lock screen soon goes black again (its curtain).
  shell_eval 'Main.screenShield._wakeUpScreen(); true' >/dev/null
  shell_shot "$WORK/l.png" 880 40 400 680
  same_pixels "$WORK/l.png" "$WORK/r-lock.png" && { held=yes; break; }
  sleep 0.2
done
[ $held = yes ] || fail "the lock screen does not show the held frame"
note "the lock screen shows the sparks (the held frame)"
# GNOME's own lock backgrounds are hidden under the sparks, shown without
# them: the renderer killed while locked, the lock stays, GNOME's
# backgrounds show, and the sparks come back over them.
SHOWN='Main.screenShield._dialog._backgroundGroup.get_children().filter(c => !(c instanceof imports.gi.Clutter.Clone) && c.visible).length'
[ "$(shell_eval "$SHOWN")" = 0 ] || fail "GNOME's lock backgrounds shown under the sparks: $(shell_eval "$SHOWN")"
old=$(renderers)
kill -KILL "$old"
wait_true "Main.screenShield.locked && $LOCK_CLONES === 0 && $SHOWN === 2" ||
  fail "after the kill, locked, clones, GNOME's backgrounds: $(shell_eval "[Main.screenShield.locked, $LOCK_CLONES, $SHOWN].join()")"
wait_true "Main.screenShield.locked && $LOCK_CLONES === 2 && $SHOWN === 0" 20 ||
  fail "no sparks again on the lock screen: $(shell_eval "[Main.screenShield.locked, $LOCK_CLONES, $SHOWN].join()")"
[ "$(renderers)" != "$old" ] || fail "the same renderer"
note "a renderer killed while locked: still locked, and started again there"
# Unlocked as GDM would once the password is right (the stand-in has no
# authentication); asked again should the first ask not take.
for _ in 1 2 3 4; do
  shell_eval 'Main.screenShield.deactivate(false); true' >/dev/null
  wait_true '!Main.screenShield.locked && !Main.sessionMode.isLocked' 5 && break
done
wait_true '!Main.screenShield.locked && !Main.sessionMode.isLocked' 1 || fail "still locked: $(shell_eval 'JSON.stringify([Main.screenShield.locked, Main.screenShield.active, Main.sessionMode.currentMode, Main.screenShield._isModal, Main.screenShield._isActive, Main.screenShield._activationTime])')"
wait_true "JSON.stringify($CLONES) === '[1,1]'" || fail "after the unlock: $(shell_eval "JSON.stringify($CLONES)")"

# The preferences (GNOME's Extensions app, started on the session bus) open
# Flurvane's settings dialog.
as_user DBUS_SESSION_BUS_ADDRESS="$BUS" dbus-update-activation-environment WAYLAND_DISPLAY=wl-gnome \
  PATH="$BIN:/usr/local/bin:/usr/bin:/bin" XDG_SESSION_TYPE=wayland || fail "dbus-update-activation-environment"
as_user DBUS_SESSION_BUS_ADDRESS="$BUS" gnome-extensions prefs "$UUID" || fail "gnome-extensions prefs"
DIALOG='global.get_window_actors().some(a => a.meta_window.get_title() === "Flurvane\u306e\u8a2d\u5b9a")'
wait_true "$DIALOG" 30 || fail "no settings dialog from the preferences: $(shell_eval 'JSON.stringify(global.get_window_actors().map(a => a.meta_window.get_title()))')"
note "the preferences open Flurvane's settings dialog"
OTHERS="global.get_window_actors().map(a => a.meta_window).filter(w => !(w.get_title() ?? '').startsWith('Flurvane_Wallpaper '))"
shell_eval "$OTHERS.forEach(w => w.delete(global.get_current_time())); true" >/dev/null
wait_true "$OTHERS.length === 0" 20 || fail "windows left: $(shell_eval "JSON.stringify($OTHERS.map(w => w.get_title()))")"

# Disabled: no renderer, no clone, GNOME's own background.
shell_eval "Main.extensionManager.disableExtension('$UUID')" >/dev/null
for _ in $(seq 100); do [ -z "$(renderers)" ] && break; sleep 0.05; done
[ -z "$(renderers)" ] || fail "a renderer still runs after the extension was disabled"
got=$(shell_eval "JSON.stringify($CLONES)")
[ "$got" = '[0,0]' ] || fail "clones left behind: $got"
shell_shot "$WORK/g.png" 0 "$PANEL" 1280 $((720 - PANEL))
same_pixels "$WORK/g.png" "$WORK/r-below.png" && fail "the sparks stay after the extension was disabled"
compositor_alive || fail "gnome-shell ended"
echo "PASS: GNOME Shell 48 with the extension"
