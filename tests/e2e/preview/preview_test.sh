#!/usr/bin/env bash
# End-to-end cases of the preview (flurvane /p) and of the XScreenSaver and
# xsecurelock entry program (flurvane-xss) under a private Xvfb.
# Usage: preview_test.sh CASE
source "$(dirname "$0")/../x11/lib.sh"
case_name=${1:?case}

# drawn_in WINDOW WHAT: the window's area shows lit, coloured pixels.
drawn_in() {
  shot "$WORK/w.png" "$1"
  gt "$(lit "$WORK/w.png")" 0 || fail "$2: all black"
  gt "$(saturation "$WORK/w.png")" 0.3 || fail "$2: no colour"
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
xss-errors)
  # Bad arguments: one line and status 1; a window that does not exist: 0.
  start_xvfb 640x480
  for args in "--bogus" "--window-id" "--window-id 12abc" ""; do
    rc=0
    # shellcheck disable=SC2086
    timeout 5 "$FLURVANE_XSS" $args > /dev/null 2>&1 || rc=$?
    [ "$rc" = 1 ] || fail "'$args': status $rc"
  done
  timeout 5 "$FLURVANE_XSS" --window-id 0x7ffffff || fail "missing window: status $?"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
