# Headless GNOME Shell 48 for the GNOME cases, on top of compositors.bash:
# a private system bus with stand-ins for GDM and logind (without a display
# manager answering there GNOME makes no lock screen), the session bus,
# GNOME's settings, the Flurvane extension and the tests' own aid extension
# (tests/e2e/debian13/gnome, never packaged), which puts the shell in
# unsafe mode so that Eval and Screenshot answer the tests.
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
command -v gnome-shell >/dev/null || skip "gnome-shell is not installed"
command -v gdbus >/dev/null || skip "gdbus is not installed"
python3 -c 'import dbusmock' 2>/dev/null || skip "python3-dbusmock is not installed"

UUID=flurvane@flurvane.org
AID_UUID=flurvane-test@flurvane.org
GNOME_DIR=$SRC/tests/e2e/debian13/gnome
# The installed package's extension where there is one, else the tree's.
if [ -d "/usr/share/gnome-shell/extensions/$UUID" ]; then EXTENSION_SRC=/usr/share/gnome-shell/extensions/$UUID
else EXTENSION_SRC=$SRC/hosts/gnome; fi

# A system bus of the test user's own at $RUN/system_bus, which lets anyone
# own any name, and on it GDM's manager (gnome/gdm.py) and logind
# (python3-dbusmock's template) with one active session, c1, of the test
# user's. /run/systemd/seats tells the shell that logind runs.
start_system_fakes() {
  cat > "$WORK/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=$RUN/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
  chmod 644 "$WORK/system.conf"
  as_user dbus-daemon --config-file="$WORK/system.conf" --nofork --nopidfile > "$WORK/system-bus.log" 2>&1 &
  PIDS+=("$!")
  for _ in $(seq 100); do [ -S "$RUN/system_bus" ] && break; sleep 0.05; done
  [ -S "$RUN/system_bus" ] || fail "the system bus did not start: $(tail -3 "$WORK/system-bus.log")"
  SYSTEM_BUS="unix:path=$RUN/system_bus"
  cp "$GNOME_DIR/gdm.py" "$WORK/gdm.py" && chmod 644 "$WORK/gdm.py"
  as_user DBUS_SYSTEM_BUS_ADDRESS="$SYSTEM_BUS" python3 -m dbusmock --system --template "$WORK/gdm.py" > "$WORK/gdm.log" 2>&1 &
  PIDS+=("$!")
  as_user DBUS_SYSTEM_BUS_ADDRESS="$SYSTEM_BUS" python3 -m dbusmock --system --template logind > "$WORK/logind.log" 2>&1 &
  PIDS+=("$!")
  local uid; uid=$(id -u "${TEST_USER:-$(id -un)}")
  for _ in $(seq 100); do
    as_user DBUS_SYSTEM_BUS_ADDRESS="$SYSTEM_BUS" gdbus call --system --dest org.freedesktop.login1 \
      --object-path /org/freedesktop/login1 --method org.freedesktop.DBus.Mock.AddSession \
      c1 seat0 "$uid" "${TEST_USER:-$(id -un)}" true > /dev/null 2>&1 &&
      as_user DBUS_SYSTEM_BUS_ADDRESS="$SYSTEM_BUS" gdbus introspect --system --dest org.gnome.DisplayManager \
        --object-path /org/gnome/DisplayManager/Manager > /dev/null 2>&1 && break
    sleep 0.1
  done
  as_user DBUS_SYSTEM_BUS_ADDRESS="$SYSTEM_BUS" gdbus introspect --system --dest org.freedesktop.login1 \
    --object-path /org/freedesktop/login1/session/c1 > /dev/null 2>&1 ||
    fail "the logind stand-in has no session: $(tail -3 "$WORK/logind.log")"
  # Made for this case only: the cases after it run in the same root.
  if [ ! -d /run/systemd/seats ]; then
    mkdir -p /run/systemd/seats
    trap 'cleanup; rmdir /run/systemd/seats /run/systemd 2>/dev/null || true' EXIT
  fi
}

# start_gnome [--virtual-monitor WxH]...: the extensions in the test user's
# folder, enabled, and gnome-shell headless on them; waits until Eval
# answers and hides the overview it starts in. The renderer it starts
# inherits its environment: the test aids given as NAME=VALUE in GNOME_ENV,
# and PATH with the saver's folder first.
GNOME_ENV=()
start_gnome() {
  local ext=$WORK/.local/share/gnome-shell/extensions
  as_user mkdir -p "$ext" || fail "mkdir $ext"
  rm -rf "${ext:?}/$UUID" "${ext:?}/$AID_UUID"
  cp -r "$EXTENSION_SRC" "$ext/$UUID" && cp -r "$GNOME_DIR/$AID_UUID" "$ext/$AID_UUID" || fail "copying the extensions"
  chown -R "${TEST_USER:-$(id -un)}" "$WORK/.local"
  local gs=(as_user DBUS_SESSION_BUS_ADDRESS="$BUS" gsettings set)
  "${gs[@]}" org.gnome.shell disable-user-extensions false || fail "gsettings"
  "${gs[@]}" org.gnome.shell enabled-extensions "['$AID_UUID', '$UUID']"
  "${gs[@]}" org.gnome.shell welcome-dialog-last-shown-version "'999'"
  # No blanking or locking of its own while a case runs.
  "${gs[@]}" org.gnome.desktop.session idle-delay 0
  "${gs[@]}" org.gnome.desktop.screensaver lock-enabled false
  as_user PATH="$BIN:/usr/local/bin:/usr/bin:/bin" DBUS_SESSION_BUS_ADDRESS="$BUS" \
    DBUS_SYSTEM_BUS_ADDRESS="$SYSTEM_BUS" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME \
    XDG_SESSION_ID=c1 "${GNOME_ENV[@]}" \
    gnome-shell --headless "$@" --wayland-display wl-gnome --no-x11 > "$WORK/gnome.log" 2>&1 &
  COMPOSITOR_PID=$!
  SHELL_PID=$COMPOSITOR_PID
  for _ in $(seq 300); do
    [ "$(shell_eval 'true' 2>/dev/null)" = true ] && break
    alive "$SHELL_PID" || fail "gnome-shell ended: $(tail -5 "$WORK/gnome.log")"
    sleep 0.1
  done
  [ "$(shell_eval 'true')" = true ] || fail "gnome-shell's Eval does not answer: $(tail -5 "$WORK/gnome.log")"
  # It starts in the overview, once its start-up animation is over.
  wait_true 'Main.layoutManager._startingUp === false || !("_startingUp" in Main.layoutManager)' 20 ||
    fail "gnome-shell does not finish starting"
  wait_true 'Main.overview.hide(); !Main.overview.visible' 20 ||
    fail "the overview stays: $(shell_eval 'JSON.stringify([Main.overview.visible, Main.overview.animationInProgress])')"
  # No banners over the pictures (unsafe mode's notice, say).
  shell_eval 'Main.messageTray.bannerBlocked = true; Main.messageTray.getSources().forEach(s => s.destroy()); true' >/dev/null
}

# monitor off|on CONNECTOR: turns one of the shell's monitors off or on.
monitor() {
  as_user DBUS_SESSION_BUS_ADDRESS="$BUS" python3 "$GNOME_DIR/monitors.py" "$1" "$2" || fail "monitors.py $*"
}

# cpu_share PID SECONDS: the process's share of one core over that time, in
# per cent.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
cpu_share() {
  local a b; a=$(cpu_ticks "$1"); sleep "$2"; b=$(cpu_ticks "$1")
  awk -v d=$((b - a)) -v hz="$(getconf CLK_TCK)" -v s="$2" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}

# shell_eval CODE: runs CODE in gnome-shell and prints its result (JSON),
# strings without their quotes; fails if the code threw.
shell_eval() {
  local out
  out=$(as_user DBUS_SESSION_BUS_ADDRESS="$BUS" gdbus call --session --dest org.gnome.Shell \
    --object-path /org/gnome/Shell --method org.gnome.Shell.Eval "$1" 2>&1) || { echo "$out" >&2; return 1; }
  case $out in
    "(true, "*) out=${out#"(true, '"}; out=${out%"')"}; out=${out#\"}; out=${out%\"}; printf '%s\n' "$out" ;;
    *) echo "Eval failed: $out" >&2; return 1 ;;
  esac
}

# wait_true CODE [SECONDS]: until CODE gives true in the shell (10 s).
wait_true() {
  local t0=$SECONDS
  while [ $((SECONDS - t0)) -lt "${2:-10}" ]; do
    [ "$(shell_eval "$1" 2>/dev/null)" = true ] && return 0
    sleep 0.1
  done
  return 1
}

# shell_shot FILE [X Y W H]: the shell's stage (or that part of it) as PNG.
shell_shot() {
  rm -f "$1"
  local method=Screenshot args=(false false "$1")
  [ $# -eq 5 ] && { method=ScreenshotArea; args=("$2" "$3" "$4" "$5" false "$1"); }
  as_user DBUS_SESSION_BUS_ADDRESS="$BUS" gdbus call --session --dest org.gnome.Shell.Screenshot \
    --object-path /org/gnome/Shell/Screenshot --method "org.gnome.Shell.Screenshot.$method" "${args[@]}" \
    > "$WORK/shot.out" 2>&1 || fail "the shell's screenshot failed: $(cat "$WORK/shot.out")"
  [ -f "$1" ] || fail "the shell wrote no screenshot: $(cat "$WORK/shot.out")"
}

# The renderers the shell started (its children named flurvane), one a line.
renderers() { pgrep -P "$SHELL_PID" -x flurvane || true; }
