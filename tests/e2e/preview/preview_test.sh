#!/usr/bin/env bash
# End-to-end cases of the preview (flurvane /p) and of the XScreenSaver and
# xsecurelock entry program (flurvane-xss) under a private Xvfb.
# Usage: preview_test.sh CASE
source "$(dirname "$0")/../x11/lib.sh"
case_name=${1:?case}

# drawn_in WINDOW WHAT [SECONDS]: the window's area shows lit, coloured
# pixels, within ten seconds or SECONDS (the preview renders its still first;
# sanitizer builds are slow).
drawn_in() {
  local _
  for _ in $(seq $((${3:-10} * 5))); do
    shot "$WORK/w.png" "$1"
    gt "$(lit "$WORK/w.png")" 0 && break
    sleep 0.2
  done
  gt "$(lit "$WORK/w.png")" 0 || fail "$2: all black"
  gt "$(saturation "$WORK/w.png")" 0.3 || fail "$2: no colour"
}

# xscreensaver_server SIZE: an Xvfb for the XScreenSaver daemon, which refuses
# root: as root, as_user then runs a command as nobody, who may read $WORK.
xscreensaver_server() {
  command -v xscreensaver >/dev/null || fail "xscreensaver is not installed"
  start_xvfb "$1"
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    as_user=(runuser -u nobody --)
    chmod 755 "$WORK"
  fi
}

case $case_name in
preview)
  # The still appears inside the host; the preview ends with the host.
  start_xvfb 800x600
  make_window HOST --size 320x240
  start PREVIEW "$FLURVANE" /p "$HOST"
  "$PROBE" find "Preview Window" 5000 > /dev/null || fail "no Preview Window"
  child=$("$PROBE" find "Preview Window" 100)
  parent=$(xwininfo -id "$child" -tree | awk '/Parent window id/ { print $4 }')
  [ "$((parent))" = "$HOST" ] || fail "preview is not a child of the host"
  size=$(xwininfo -id "$child" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$size" = 320x240 ] || fail "preview size $size"
  sleep 0.3
  drawn_in "$HOST" "host area"
  running "$PREVIEW" || fail "preview ended early"
  kill -TERM "$HOST_PID"
  ends_within 3 "$PREVIEW" || fail "preview outlived its host"
  [ "$(status_of "$PREVIEW")" = 0 ] || fail "preview exit status"
  ;;
preview-huge)
  # A 20000 x 20000 host: the still is rendered at a screen's size and
  # enlarged into the window's image (1.6 GB, twice over with the X image),
  # so under a 5 GB address-space limit it is drawn, where a still of the
  # window's size and its RGB copy did not fit; under 1 GB even the image
  # cannot be had and the window stays black. Neither aborts. Sanitizer
  # builds reserve terabytes of shadow memory, so no limit can be set there:
  # the case is for the plain builds.
  if [ -n "${ASAN_OPTIONS:-}" ]; then echo "SKIP: preview-huge under the sanitizers"; exit 77; fi
  start_xvfb 800x600
  make_window HOST --size 20000x20000
  for limit in 5000000 1000000; do
    start PREVIEW bash -c 'ulimit -v "$1" && exec "$2" /p "$3"' _ "$limit" "$FLURVANE" "$HOST"
    "$PROBE" find "Preview Window" 20000 > /dev/null || fail "no Preview Window under ulimit -v $limit"
    if [ "$limit" = 5000000 ]; then
      drawn_in root "20000x20000 host under ulimit -v $limit" 40  # its visible part: the screen
    else
      sleep 2
    fi
    running "$PREVIEW" || fail "the preview ended under ulimit -v $limit: status $(status_of "$PREVIEW")"
    kill -TERM "$PREVIEW"
    ends_within 5 "$PREVIEW" || fail "preview ignored SIGTERM"
    [ "$(status_of "$PREVIEW")" = 0 ] || fail "preview exit status under ulimit -v $limit"
    "$PROBE" absent "Preview Window" 3000 || fail "the preview window stayed"
  done
  ;;
preview-colon)
  # "/p:ID" reads the id from the fourth character too, in decimal or, as
  # xwininfo prints ids, in 0x hexadecimal.
  start_xvfb 640x480
  make_window HOST --size 152x112
  for args in "/p:$HOST" "/p $(printf '0x%x' "$HOST")"; do
    # shellcheck disable=SC2086
    start PREVIEW "$FLURVANE" $args
    "$PROBE" find "Preview Window" 5000 > /dev/null || fail "no Preview Window for $args"
    sleep 0.3
    drawn_in "$HOST" "152x112 host, $args"
    kill -TERM "$PREVIEW"
    ends_within 3 "$PREVIEW" || fail "preview ignored SIGTERM ($args)"
  done
  ;;
preview-beside-dialog)
  # While a settings dialog is open, no preview is made.
  start_xvfb 640x480
  make_window DIALOG --title "Flurvaneの設定"
  make_window HOST --size 200x150
  timeout 5 "$FLURVANE" /p "$HOST" || fail "exit status $?"
  [ "$("$PROBE" count "Preview Window")" = 0 ] || fail "preview made beside the dialog"
  ;;
xss-root)
  # As XScreenSaver 6 runs it: --root with XSCREENSAVER_WINDOW in hexadecimal.
  start_xvfb 800x600
  make_window TARGET --size 400x300
  hex=$(printf '0x%x' "$TARGET")
  XSCREENSAVER_WINDOW=$hex start HACK "$FLURVANE_XSS" --root
  sleep 1.5
  running "$HACK" || fail "entry program ended"
  drawn_in "$TARGET" "XSCREENSAVER_WINDOW"
  # It draws nowhere else: outside the window the screen stays black.
  shot "$WORK/root.png"
  convert "$WORK/root.png" -crop 400x300+400+300 +repage "$WORK/outside.png"
  ! gt "$(lit "$WORK/outside.png")" 0 || fail "drew outside its window"
  kill -TERM "$HACK"
  ends_within 3 "$HACK" || fail "no exit on SIGTERM"
  [ "$(status_of "$HACK")" = 0 ] || fail "exit status"
  [ -z "$(segments_of "$HACK")" ] || fail "shared memory left"
  ;;
xss-window-id)
  # As XScreenSaver's settings program runs its preview, decimal and 0x.
  start_xvfb 800x600
  make_window TARGET --size 300x200
  for id in "$TARGET" "$(printf '0x%x' "$TARGET")"; do
    for dash in - --; do
      start HACK "$FLURVANE_XSS" "${dash}root" "${dash}window-id" "$id"
      sleep 1
      running "$HACK" || fail "ended with ${dash}window-id $id"
      drawn_in "$TARGET" "window-id $id"
      kill -TERM "$HACK"
      ends_within 3 "$HACK" || fail "no exit on SIGTERM"
      [ "$(status_of "$HACK")" = 0 ] || fail "exit status"
    done
  done
  ;;
xss-window-goes)
  # xsecurelock style (no arguments): the window is resized, then destroyed.
  start_xvfb 800x600
  make_window TARGET --size 500x400
  XSCREENSAVER_WINDOW=$TARGET start HACK "$FLURVANE_XSS"
  sleep 1
  "$PROBE" resize "$TARGET" 200 150 || fail "resize"
  sleep 0.5
  "$PROBE" resize "$TARGET" 640 480 || fail "resize"
  sleep 0.5
  running "$HACK" || fail "ended after resizes"
  drawn_in "$TARGET" "after resizes"
  kill -TERM "$TARGET_PID"
  ends_within 2 "$HACK" || fail "outlived its window"
  ;;
preview-time)
  # The figures for the closing note: how soon the preview window is there
  # and shows the still after /p, at the usual 152x112 and at 400x300.
  start_xvfb 1280x800
  for size in 152x112 400x300; do
    make_window HOST --size "$size"
    echo "host $size:"
    "$PROBE" preview-time 7 -- "$FLURVANE" /p "$HOST" || fail "preview-time $size"
    kill -TERM "$HOST_PID"
  done
  ;;
xss-daemon)
  # The XScreenSaver daemon, as an unprivileged user (it refuses root), runs
  # the programs line of ~/.xscreensaver with its options, and the options
  # reach flurvane-xss: it draws with the settings they give.
  xscreensaver_server 800x600
  home=$WORK/home
  mkdir -p "$home"
  printf '%s\n' "mode:		one" "selected:	0" "timeout:	0:30:00" "lock:		False" "splash:		False" \
    "programs:	\"Flurvane\" $FLURVANE_XSS --root --size 7 --span 12 --no-random-size \\n\\" "" \
    > "$home/.xscreensaver"
  [ "$(id -u)" -ne 0 ] || chown -R nobody "$home"
  daemon() { "${as_user[@]}" env HOME="$home" DISPLAY="$DISPLAY" "$@"; }
  start DAEMON daemon xscreensaver -no-splash
  for _ in $(seq 50); do daemon xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.1; done
  daemon xscreensaver-command -activate >/dev/null || fail "xscreensaver-command -activate"
  # The daemon's own flurvane-xss: a descendant of the daemon (other tests
  # may run theirs at the same time).
  descends_from_daemon() {
    local pid=$1
    while [ "$pid" -gt 1 ]; do
      [ "$pid" = "$DAEMON" ] && return 0
      pid=$(awk '/^PPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 1
      [ -n "$pid" ] || return 1
    done
    return 1
  }
  hack=
  for _ in $(seq 50); do
    for pid in $(pgrep -f "^$FLURVANE_XSS" || true); do
      descends_from_daemon "$pid" && hack=$pid
    done
    [ -n "$hack" ] && break
    sleep 0.1
  done
  [ -n "$hack" ] || fail "the daemon did not start flurvane-xss"
  mapfile -d '' -t argv < "/proc/$hack/cmdline"
  [ "${argv[*]:1}" = "--root --size 7 --span 12 --no-random-size" ] || fail "arguments: ${argv[*]}"
  tr '\0' '\n' < "/proc/$hack/environ" | grep -q '^XSCREENSAVER_WINDOW=0x' || fail "no XSCREENSAVER_WINDOW"
  settings=$("$FLURVANE_XSS" "${argv[@]:1}" --show-settings)
  for want in "size 7" "span 12" "random-size 0" "random-explosion 1" "quantity 800"; do
    printf '%s\n' "$settings" | grep -qx "$want" || fail "settings lack '$want': $settings"
  done
  sleep 1.5
  shot "$WORK/root.png"
  gt "$(lit "$WORK/root.png")" 0 || fail "nothing drawn under the daemon"
  daemon xscreensaver-command -exit >/dev/null 2>&1 || true
  ends_within 5 "$DAEMON" || fail "daemon did not exit"
  ;;
xss-docs)
  # docs/linux.md's XScreenSaver steps as written (the indented blocks after
  # its "tests/e2e/preview: NAME" markers), run as a user: the full-path line
  # for a build copy is added once however often it runs (first in the
  # list); for a user whose ~/.xscreensaver lists Flurvane third, after
  # another display and a disabled one, in XScreenSaver's default Random
  # mode, the one-saver lines select it, and the daemon shows Flurvane on
  # -activate, and on -select N+1.
  xscreensaver_server 640x480
  src=$WORK/src xss=$WORK/src/build/programs/hosts/x11/flurvane-xss
  mkdir -p "$WORK/fresh" "$WORK/home" "$(dirname "$xss")"
  ln -s "$FLURVANE_XSS" "$xss"
  printf '%s\n' "mode:		random" "selected:	-1" "timeout:	0:30:00" "lock:		False" "splash:		False" \
    "programs:								      \\" \
    "				\"Other\" /bin/sleep 1001				    \\n\\" \
    "  -				\"Off\" /bin/sleep 1002				    \\n\\" \
    "				\"Flurvane\"  $xss --root				    \\n\\" "" > "$WORK/home/.xscreensaver"
  [ "$(id -u)" -ne 0 ] || chown -R nobody "$WORK/fresh" "$WORK/home"
  snippet() {  # snippet NAME: the docs' block after the marker
    awk -v mark="<!-- tests/e2e/preview: $1 -->" '
      $0 == mark { found = 1; next }
      found && /^       / { sub(/^       /, ""); print; seen = 1; next }
      found && seen && !/^[[:space:]]*$/ { exit }' "$(dirname "$0")/../../../docs/linux.md"
  }
  as() { local home=$1; shift; "${as_user[@]}" env HOME="$home" DISPLAY="$DISPLAY" "$@"; }
  run_blocks() {  # run_blocks HOME BLOCK...
    local home=$1 block code; shift
    for block in "$@"; do
      code=$(snippet "$block")
      [ -n "$code" ] || fail "docs/linux.md has no $block block"
      (cd "$src" && as "$home" bash -euc "$code") || fail "the $block block failed"
    done
  }
  selected() { awk '/^selected:/ { print $2 }' "$1/.xscreensaver"; }
  run_blocks "$WORK/fresh" xss-add-path xss-add-path xss-one
  [ "$(grep -c "\"Flurvane\"  $xss --root" "$WORK/fresh/.xscreensaver")" = 1 ] ||
    fail "the full-path line is not there once: $(cat "$WORK/fresh/.xscreensaver")"
  [ "$(selected "$WORK/fresh")" = 0 ] || fail "fresh file: selected: $(selected "$WORK/fresh"), not 0"
  run_blocks "$WORK/home" xss-add-path xss-one
  [ "$(grep -c '"Flurvane"' "$WORK/home/.xscreensaver")" = 1 ] || fail "a second Flurvane line was added"
  n=$(selected "$WORK/home")
  [ "$n" = 2 ] || fail "selected: $n, where Flurvane is entry 2 counted from 0"
  grep -qx "mode:		one" "$WORK/home/.xscreensaver" || fail "no mode: one line"
  daemon() { as "$WORK/home" "$@"; }
  start DAEMON daemon xscreensaver -no-splash
  for _ in $(seq 50); do daemon xscreensaver-command -version >/dev/null 2>&1 && break; sleep 0.1; done
  shown() {  # shown: which display the daemon runs now (the programs are this case's own)
    for _ in $(seq 100); do
      pgrep -f "^$xss --root" >/dev/null && { echo flurvane; return; }
      pgrep -fx "/bin/sleep 1001" >/dev/null && { echo other; return; }
      sleep 0.1
    done
    echo nothing
  }
  daemon xscreensaver-command -activate >/dev/null || fail "xscreensaver-command -activate"
  [ "$(shown)" = flurvane ] || fail "-activate shows $(shown), not Flurvane"
  daemon xscreensaver-command -deactivate >/dev/null
  for _ in $(seq 100); do pgrep -f "^$xss --root" >/dev/null || break; sleep 0.1; done
  daemon xscreensaver-command -select $((n + 1)) >/dev/null || fail "xscreensaver-command -select"
  [ "$(shown)" = flurvane ] || fail "-select $((n + 1)) shows $(shown), not Flurvane"
  daemon xscreensaver-command -exit >/dev/null 2>&1 || true
  ends_within 10 "$DAEMON" || fail "daemon did not exit"
  ;;
xsecurelock)
  # docs/linux.md's xsecurelock step: xsecurelock with XSECURELOCK_SAVER set
  # to flurvane-xss shows the sparks; the user's password, typed through
  # XTEST after a first key has brought up its prompt, unlocks through PAM
  # (Debian's common-auth, pam_unix), and the lock and the saver are gone.
  # It runs as the suite's unprivileged test user, whose password is set to
  # a random one for this case only and locked again however the case ends.
  command -v xsecurelock >/dev/null || fail "xsecurelock is not installed"
  [ "$(id -u)" -eq 0 ] || { echo "skipped: setting the test user's password needs root"; exit 77; }
  user=flurvane-test
  flock /tmp/flurvane-test-user.lock sh -c "id -u $user >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin $user"
  password=$(head -c 12 /dev/urandom | base64 | tr -dc 'a-zA-Z0-9')
  lock_password() { passwd -l "$user" >/dev/null 2>&1 || true; }
  trap 'lock_password; cleanup' EXIT
  exec 9>/tmp/flurvane-test-password.lock
  flock 9
  echo "$user:$password" | chpasswd || fail "chpasswd"
  start_xvfb 800x600
  chmod 755 "$WORK"
  # The test aids reach the saver through xsecurelock's environment: sparks
  # within a second of its start.
  start LOCKER setpriv --reuid="$user" --regid="$user" --clear-groups -- \
    env -i PATH=/usr/bin:/bin HOME=/nonexistent DISPLAY="$DISPLAY" FLURVANE_TEST_TIME_STEP=0.1 \
    XSECURELOCK_SAVER="$FLURVANE_XSS" xsecurelock
  for _ in $(seq 100); do pgrep -u "$user" -f "^$FLURVANE_XSS" >/dev/null && break; sleep 0.1; done
  pgrep -u "$user" -f "^$FLURVANE_XSS" >/dev/null || fail "xsecurelock did not start flurvane-xss"
  for _ in $(seq 50); do
    shot "$WORK/locked.png"
    gt "$(lit "$WORK/locked.png")" 0.005 && break
    sleep 0.2
  done
  gt "$(lit "$WORK/locked.png")" 0.005 || fail "no sparks under xsecurelock (a share of $(lit "$WORK/locked.png") lit)"
  # The first key brings up the prompt; what is typed before it is there
  # would be lost, so wait for its window (xsecurelock's auth_x11).
  xdotool key shift
  for _ in $(seq 50); do pgrep -u "$user" -f auth_x11 >/dev/null && break; sleep 0.1; done
  pgrep -u "$user" -f auth_x11 >/dev/null || fail "no password prompt after a key"
  sleep 0.5
  xdotool type --delay 40 "$password"
  xdotool key Return
  ends_within 20 "$LOCKER" || fail "the right password did not end xsecurelock"
  [ "$(status_of "$LOCKER")" = 0 ] || fail "xsecurelock's status after the password"
  ! pgrep -u "$user" -f "^$FLURVANE_XSS" >/dev/null || fail "flurvane-xss outlived the lock"
  lock_password
  ;;
xss-errors)
  # Bad arguments (none at all included, without XSCREENSAVER_WINDOW): one
  # line and status 2, as in flurvane and flurvane-render. A window that does
  # not exist: one line and status 1.
  start_xvfb 640x480
  for args in "--bogus" "--window-id" "--window-id 12abc" "--size abc" "--no-random-span" ""; do
    rc=0
    # shellcheck disable=SC2086
    timeout 5 env -u XSCREENSAVER_WINDOW "$FLURVANE_XSS" $args > /dev/null 2> "$WORK/err" || rc=$?
    [ "$rc" = 2 ] || fail "'$args': status $rc"
    [ "$(wc -l < "$WORK/err")" = 1 ] || fail "'$args': not one line: $(cat "$WORK/err")"
  done
  for how in "--window-id 0x7ffffff" "XSCREENSAVER_WINDOW=0x7fffff" "XSCREENSAVER_WINDOW=0x7fffff -root"; do
    rc=0
    # shellcheck disable=SC2086
    case $how in
    XSCREENSAVER_WINDOW=*) timeout 5 env ${how%% *} "$FLURVANE_XSS" ${how#"${how%% *}"} 2> "$WORK/err" || rc=$? ;;
    *) timeout 5 "$FLURVANE_XSS" $how 2> "$WORK/err" || rc=$? ;;
    esac
    [ "$rc" = 1 ] || fail "$how: status $rc"
    [ "$(wc -l < "$WORK/err")" = 1 ] || fail "$how: not one line: $(cat "$WORK/err")"
    grep -q "window 0x7ffff*f does not exist" "$WORK/err" || fail "$how: $(cat "$WORK/err")"
  done
  ;;
xss-settings-source)
  # xsecurelock's "-root" alone keeps flurvane's own settings; XScreenSaver's
  # "--root" means the options, so none at all is the defaults. A copy outside
  # the build tree reads $XDG_CONFIG_HOME/flurvane/Flurvane.ini.
  mkdir -p "$WORK/bin" "$WORK/config/flurvane"
  cp "$FLURVANE_XSS" "$WORK/bin/flurvane-xss"
  # Size (ｻｲｽﾞ in code page 932) 10, span (ｽﾊﾟﾝ) 10, random size off.
  printf '[Section]\r\n\273\262\275\336= 10\r\n\275\312\337\335= 10\r\n\273\262\275\336(\327\335\300\336\321)= 0\r\n' \
    > "$WORK/config/flurvane/Flurvane.ini"
  xss() { env -u DISPLAY XDG_CONFIG_HOME="$WORK/config" HOME="$WORK" "$WORK/bin/flurvane-xss" "$@" --show-settings; }
  defaults=$(env -u DISPLAY XDG_CONFIG_HOME="$WORK/none" HOME="$WORK" "$WORK/bin/flurvane-xss" --show-settings)
  printf '%s\n' "$defaults" | grep -qx "size 3" || fail "defaults: $defaults"
  for args in "-root" ""; do
    # shellcheck disable=SC2086
    got=$(xss $args) || fail "'$args': status $?"
    for want in "size 10" "span 10" "random-size 0" "random-explosion 1" "quantity 800"; do
      printf '%s\n' "$got" | grep -qx "$want" || fail "'$args' lacks '$want': $got"
    done
  done
  [ "$(xss --root)" = "$defaults" ] || fail "--root: $(xss --root)"
  # A setting option beside -root: the options decide, as everywhere.
  got=$(xss -root --size 4)
  printf '%s\n' "$got" | grep -qx "size 4" && printf '%s\n' "$got" | grep -qx "span 5" || fail "-root --size 4: $got"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
