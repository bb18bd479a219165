#!/usr/bin/env bash
# Smoke tests of Flurvane.scr under Wine on a virtual X display.
#
# usage: run_wine_tests.sh WORK_DIR BUILD_DIR...
#
# Each BUILD_DIR is a mingw-w64 build (x64 or x86) holding Flurvane.scr,
# flurvane-render.exe and wine_probe.exe. WORK_DIR receives a fresh Wine
# prefix, the screenshots and the logs. The script starts its own Xvfb and
# wineserver and ends both. It prints one line per check and exits non-zero
# when any check failed.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 WORK_DIR BUILD_DIR..." >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
shift
builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done

source "$here/lib.sh"

xvfb_pid=""
started=()
mounted=()
cleanup() {
  for p in "${started[@]}"; do kill "$p" 2>/dev/null; done
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null; done
  wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

# --- the display and the prefix ---------------------------------------------
rm -rf "$WINEPREFIX"
mkdir -p "$work"
exec 7> "$work/display"
Xvfb -displayfd 7 -screen 0 800x600x24 -dpi 96 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 7>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then echo "Xvfb did not start" >&2; exit 1; fi
export DISPLAY=:$(head -n1 "$work/display")

t0=$SECONDS
wineboot --init > "$work/wineboot.log" 2>&1
wineserver -w
echo "wine prefix ready in $((SECONDS - t0)) s (display $DISPLAY)"

# Without a window manager Wine draws no caption unless it manages no
# window itself; the dialog's face maps to the IPA P Gothic of Debian, and
# so does the caption's Tahoma, which has no Japanese glyphs.
{
  printf '\xff\xfe'
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"ＭＳ Ｐゴシック"="IPAPGothic"\r\n"Tahoma"="IPAPGothic"\r\n' |
    iconv -f UTF-8 -t UTF-16LE
} > "$work/setup.reg"
wine regedit /S "$(winepath -w "$work/setup.reg")" > /dev/null 2>&1
wineserver -w
# The same replacements taken away, for the dialog on a system without the
# design face.
{
  printf '\xff\xfe'
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"ＭＳ Ｐゴシック"=-\r\n"Tahoma"=-\r\n' |
    iconv -f UTF-8 -t UTF-16LE
} > "$work/no-replacements.reg"

# --- helpers ----------------------------------------------------------------
shot() { import -window root "$1" 2>/dev/null; }

# Pixels whose channels spread by more than a quarter: coloured, not grey.
coloured() {  # coloured FILE [GEOMETRY]
  local crop=()
  [ $# -ge 2 ] && crop=(-crop "$2" +repage)
  convert "$1" "${crop[@]}" -fx '(max(r,max(g,b))-min(r,min(g,b)))>0.25' -format '%[fx:round(mean*w*h)]' info:
}

yellow() {  # yellow FILE GEOMETRY -> pixels of the link's yellow in that box
  convert "$1" -crop "$2" +repage -fx '(r>0.8)*(g>0.8)*(b<0.4)' -format '%[fx:round(mean*w*h)]' info:
}

# Folders a save must fail in. As root only a mount stops the writes; other
# users get a folder without write permission, and no full file system.
read_only() {  # read_only DIR
  if [ "$(id -u)" = 0 ]; then
    mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && mounted+=("$1")
  else
    chmod a-w "$1"
  fi
}
writable() {  # writable DIR
  if [ "$(id -u)" = 0 ]; then umount "$1"; else chmod u+w "$1"; fi
}

pixel() {  # pixel FILE X Y -> R,G,B
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)]' info:
}

alive() { kill -0 "$1" 2>/dev/null; }

gone_within() {  # gone_within PID SECONDS
  local i
  for i in $(seq $(($2 * 10))); do alive "$1" || return 0; sleep 0.1; done
  ! alive "$1"
}

stays_for() {  # stays_for PID SECONDS
  sleep "$2"
  alive "$1"
}

start_scr() {  # start_scr ARGS... ; sets $scr_pid
  wine "$scr" "$@" > /dev/null 2>&1 &
  scr_pid=$!
  started+=("$scr_pid")
}

wait_sparks() {  # wait_sparks FILE: up to 20 s for a frame with sparks
  local i
  for i in $(seq 20); do
    sleep 1
    shot "$1"
    [ "$(coloured "$1")" -gt 20 ] && return 0
  done
  return 1
}

client_of() {  # client_of TITLE -> "X Y W H", up to 15 s
  local i out
  for i in $(seq 30); do
    out=$(wine "$probe" client "$1" 2>/dev/null | tr -d '\r')
    [ -n "$out" ] && { echo "$out"; return 0; }
    sleep 0.5
  done
  return 1
}

dialog_title=dialog  # wine_probe knows the Japanese title

first_save_of_defaults() {
  printf '[Section]\r\n'
  printf '\xBB\xB2\xBD\xDE= 3\r\n'
  printf '\x94\x9A\x94\xAD\x93\x78= 10\r\n'
  printf '\x94\xF2\x8E\x55\x93\x78= 10\r\n'
  printf '\x90\x94\x97\xCA= 800\r\n'
  printf '\xBD\xCA\xDF\xDD= 5\r\n'
  printf '\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)= 1\r\n'
  printf '\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 1\r\n'
  printf '\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 1\r\n'
  printf '\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)= 1\r\n'
}

# The dialog under a changed system setting: SET changes the registry, Wine
# restarts so that the change counts, /c opens, the screenshot
# $out/SHOT.png is taken, INSPECT runs its checks (with the client area in
# cx cy cw ch), the dialog closes, and UNDO takes the change back (Wine
# restarts again).
dialog_under() {  # dialog_under WHAT SHOT SET UNDO INSPECT
  local what=$1 shot_name=$2 set=$3 undo=$4 inspect=$5
  $set
  wineserver -k; wineserver -w
  start_scr /c
  if read -r cx cy cw ch < <(client_of "$dialog_title"); then
    sleep 1.5
    shot "$out/$shot_name.png"
    $inspect
    wine "$probe" close dialog > /dev/null 2>&1
    gone_within "$scr_pid" 10 > /dev/null
  else
    fail "/c shows the dialog $what"
  fi
  $undo
  wineserver -k; wineserver -w
}

tall_caption() { wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v CaptionHeight /d -540 /f > /dev/null 2>&1; }
usual_caption() { wine reg delete 'HKCU\Control Panel\Desktop\WindowMetrics' /v CaptionHeight /f > /dev/null 2>&1; }
no_replacements() { wine regedit /S "$(winepath -w "$work/no-replacements.reg")" > /dev/null 2>&1; }
replacements() { wine regedit /S "$(winepath -w "$work/setup.reg")" > /dev/null 2>&1; }
dpi_144() { wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f > /dev/null 2>&1; }
dpi_usual() { wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f > /dev/null 2>&1; }

# --- the checks, per build ----------------------------------------------------
for build in "${builds[@]}"; do
  arch=$(basename "$build")
  out=$work/$arch
  rm -rf "$out"
  mkdir -p "$out"
  # A folder of its own, so the INI file beside the program starts missing.
  cp "$build/hosts/win32/Flurvane.scr" "$out/"
  scr=$out/Flurvane.scr
  probe=$build/tests/e2e/wine/wine_probe.exe
  render=$build/hosts/offscreen/flurvane-render.exe
  echo "== $arch"

  # The settings file operations and the artwork of the Win32 host.
  mkdir -p "$out/files"
  if wine "$build/tests/e2e/wine/win32_host_test.exe" "$(winepath -w "$out/files")" > "$out/host-test.log" 2>&1; then
    pass "Win32 settings file operations and artwork ($(grep -c '^  ok' "$out/host-test.log") checks)"
  else
    fail "Win32 host pieces: $(grep FAIL "$out/host-test.log" | tr -d '\r' | tr '\n' ';')"
  fi

  # The version record, as Explorer's properties read it, carries the
  # project's version.
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  wine "$probe" file-version "$(winepath -w "$scr")" 2>/dev/null | tr -d '\r' > "$out/version-info.txt"
  printf '%s\n' "FileVersion $version.0" "ProductVersion $version.0" "FileDescription=Flurvane" \
    "FileVersion=$version" "ProductName=Flurvane" "ProductVersion=$version" > "$out/version-expected.txt"
  check "the version record gives $version, \"Flurvane\" and a copyright line" \
    test "$(grep -v -e '^LegalCopyright=' -e '^OriginalFilename=' "$out/version-info.txt")" = "$(cat "$out/version-expected.txt")" \
    -a -n "$(grep '^LegalCopyright=Copyright (C) [0-9]' "$out/version-info.txt")"

  # The saver shows sparks; moves along one axis keep it, a move in both
  # ends it. The pointer is moved only while a Wine window is up, so Wine's
  # idea of its position (where the first WM_MOUSEMOVE lands) is the real one.
  start_scr /s
  check "/s shows sparks" wait_sparks "$out/saver.png"
  eval "$(xdotool getmouselocation --shell)"
  if [ "$X" -lt 400 ]; then step=120; else step=-120; fi
  xdotool mousemove $((X + step)) "$Y"; sleep 0.3
  xdotool mousemove $((X + 2 * step)) "$Y"; sleep 0.3
  xdotool mousemove "$X" "$Y"
  check "a move along one axis keeps it running" stays_for "$scr_pid" 2
  xdotool mousemove $((X + step / 2)) $((Y + 40))
  check "a move in both axes ends it" gone_within "$scr_pid" 10

  # A click ends it; a second saver beside the first ends at once.
  start_scr /s
  first=$scr_pid
  wait_sparks "$out/saver2.png" > /dev/null
  start_scr /s
  check "a second /s while the first runs ends at once" gone_within "$scr_pid" 8
  check "the first saver is still running" alive "$first"
  xdotool click 1
  check "a click ends the saver" gone_within "$first" 10

  # Five started at the same moment: exactly one runs.
  rm -f "$out/go"; mkfifo "$out/go"
  racers=()
  for _ in 1 2 3 4 5; do
    (read -r _ <"$out/go"; exec wine "$scr" /s > /dev/null 2>&1) &
    racers+=("$!"); started+=("$!")
  done
  sleep 0.3
  : >"$out/go"
  wait_sparks "$out/saver-race.png" > /dev/null
  sleep 3
  running=()
  for pid in "${racers[@]}"; do alive "$pid" && running+=("$pid"); done
  check "five /s started at the same moment: one runs (${#running[@]} do)" test "${#running[@]}" = 1
  xdotool click 1
  for pid in "${running[@]}"; do gone_within "$pid" 10; done

  # Keys never end the saver; a close request from the system does.
  start_scr /s
  wait_sparks "$out/saver3.png" > /dev/null
  xdotool key a space Escape Return alt+F4
  check "keys (Alt+F4 too) never end the saver" stays_for "$scr_pid" 2
  wine "$probe" close Flurvane_Main > /dev/null 2>&1
  check "a close request (WM_CLOSE) ends it" gone_within "$scr_pid" 10

  # An empty command line: movement never ends it, a click does.
  start_scr
  wait_sparks "$out/saver-empty.png" > /dev/null
  eval "$(xdotool getmouselocation --shell)"
  xdotool mousemove $((X > 400 ? X - 100 : X + 100)) $((Y > 300 ? Y - 60 : Y + 60))
  check "empty command line: movement does not end the saver" stays_for "$scr_pid" 2
  xdotool click 1
  check "empty command line: a click ends it" gone_within "$scr_pid" 10

  # The preview draws inside its host and ends with it. The host's handle
  # is given in decimal and as its two's-complement negative: 64-bit on both
  # builds, and on the 32-bit build also the 32-bit one, as a signed reading
  # of a handle of 2^31 or more would print it.
  hostfile=$out/host.txt
  forms=(decimal negative-64)
  [ "$arch" = mingw-x86 ] && forms+=(negative-32)
  for form in "${forms[@]}"; do
    rm -f "$hostfile"
    wine "$probe" host 100 100 152 112 5 > "$hostfile" 2>/dev/null &
    host_pid=$!
    started+=("$host_pid")
    for _ in $(seq 100); do [ -s "$hostfile" ] && break; sleep 0.1; done
    hwnd=$(tr -d '\r\n' < "$hostfile")
    case $form in
      decimal) text=$hwnd ;;
      negative-64) text=-$(printf '%u' $((-hwnd))) ;;  # hwnd - 2^64
      negative-32) text=-$(((1 << 32) - hwnd)) ;;
    esac
    start_scr /p "$text"
    sleep 2.5
    # Wine composes no other process's drawing into a child window, so the
    # screenshot shows the host's own grey; the window itself is checked.
    child=$(wine "$probe" child "$hwnd" 2>/dev/null | tr -d '\r')
    check "/p $text ($form of $hwnd) makes a visible child filling the host ($child)" \
      test "$child" = "Flurvane_R visible 0 0 152 112"
    if [ "$form" = decimal ]; then
      shot "$out/preview.png"
      outside=$(coloured "$out/preview.png" 540x600+260+0)
      check "nothing is drawn beside the host ($outside coloured pixels)" test "$outside" -eq 0
    fi
    gone_within "$host_pid" 10 > /dev/null
    check "the preview ends when the host destroys it" gone_within "$scr_pid" 8
  done
  for args in "/p" "/p 0" "/p 99999"; do
    # shellcheck disable=SC2086
    start_scr $args
    check "'$args' (no usable handle) ends at once" gone_within "$scr_pid" 8
  done

  # The offscreen renderer gives the Linux bytes.
  while read -r size step frames want; do
    got=$(wine "$render" --size "$size" --time-step "$step" --frames "$frames" --raw "$(winepath -w "$out/ref.raw")" \
            > /dev/null 2>&1 && sha256sum "$out/ref.raw" | cut -d' ' -f1)
    if [ "$got" = "$want" ]; then
      pass "flurvane-render $size $step $frames matches Linux"
    else
      fail "flurvane-render $size $step $frames: $got, Linux gives $want"
    fi
  done <<'CASES'
320x240 0.1 200 f4d92113c4077ddd77b929adcf95d3cb51c5ce30a50cc0ee8b9a3c6738f2c39d
800x600 0.0325 400 f3d39458b7f6c0d8b4744bcbc3d6a6a740e179fbffa01f6fea2249d5378bc308
152x112 0.0325 300 da00d655145a815cabdcaef1832c9e34e52a23f405470e126dd3bdd65dc8c479
CASES

  # The full-screen saver under the test aids holds the renderer's frame
  # 400 byte for byte: every part the present's runs of tiles left out would
  # show the frame before. The copy count file (a measurement aid) says how
  # many presents there were and what they moved: at least the 400 frames,
  # something each, less than a whole screen each.
  wine "$render" --size 800x600 --time-step 0.0325 --frames 400 --raw "$(winepath -w "$out/ref.raw")" > /dev/null 2>&1 &&
    convert -size 800x600 -depth 8 bgra:"$out/ref.raw" -flip -alpha off rgb:"$out/ref.rgb"
  : > "$out/copied"; truncate -s 16 "$out/copied"
  FLURVANE_TEST_TIME_STEP=0.0325 FLURVANE_TEST_HOLD_FRAME=400 \
    FLURVANE_TEST_COPY_COUNT_FILE="$(winepath -w "$out/copied")" wine "$scr" /s > /dev/null 2>&1 &
  scr_pid=$!
  started+=("$scr_pid")
  held=no
  shot "$out/held.png"
  for _ in $(seq 40); do
    sleep 1
    shot "$out/held-next.png"
    if [ "$(coloured "$out/held.png")" -gt 100 ] && cmp -s <(convert "$out/held.png" rgb:-) <(convert "$out/held-next.png" rgb:-); then
      held=yes
      break
    fi
    mv "$out/held-next.png" "$out/held.png"
  done
  if [ "$held" = yes ]; then
    convert "$out/held.png" -alpha off rgb:"$out/held.rgb"
    check "/s under the test aids holds flurvane-render's 800x600 frame 400 byte for byte" cmp -s "$out/held.rgb" "$out/ref.rgb"
  else
    fail "/s under the test aids: no held frame within 40 s"
  fi
  read -r presents copied < <(od -An -t u8 -N16 "$out/copied")
  check "the copy count: $presents presents, ${copied:-0} bytes, at most a screen each" \
    test "${presents:-0}" -ge 400 -a "${copied:-0}" -gt 0 -a "${copied:-0}" -lt $(( ${presents:-0} * 800 * 600 * 4 ))
  xdotool click 1
  check "a click ends the held saver" gone_within "$scr_pid" 10

  # The dialog: the panel's gradient, Japanese labels, "設定" writes the
  # first save of the defaults.
  ini=$out/Flurvane.ini
  first_save_of_defaults > "$out/expected.ini"
  start_scr /c
  if read -r cx cy cw ch < <(client_of "$dialog_title"); then
    sleep 1.5
    shot "$out/dialog.png"
    check "/c shows the dialog (client ${cw}x${ch} at $cx,$cy)" test "${cw}x${ch}" = 312x267
    link_pixels=$(yellow "$out/dialog.png" "214x16+$((cx + 16))+$((cy + 240))")
    check "the panel's first line is RGB(0, 0, 30)" test "$(pixel "$out/dialog.png" $((cx + 5)) "$cy")" = "0,0,30"
    check "the panel's middle lines are RGB(220, 220, 250)" \
      test "$(pixel "$out/dialog.png" $((cx + 5)) $((cy + 133)))" = "220,220,250" -a \
           "$(pixel "$out/dialog.png" $((cx + 5)) $((cy + 134)))" = "220,220,250"
    # Two different Japanese captions must give two different pictures
    # (missing glyphs would draw the same boxes for both).
    convert "$out/dialog.png" -crop "40x14+$((cx + 20))+$((cy + 84))" +repage "$out/label1.png"
    convert "$out/dialog.png" -crop "40x14+$((cx + 20))+$((cy + 108))" +repage "$out/label2.png"
    differ=$(compare -metric AE "$out/label1.png" "$out/label2.png" null: 2>&1 || true)
    inked=$(convert "$out/label1.png" -colorspace Gray -threshold 30% -negate -format '%[fx:round(mean*w*h)]' info:)
    start_scr /s
    check "a saver started while the dialog is open ends at once" gone_within "$scr_pid" 8
    check "Japanese labels are rendered ($inked dark pixels, $differ differ)" test "${inked:-0}" -gt 10 -a "${differ%% *}" -gt 10
    xdotool mousemove $((cx + 172)) $((cy + 222)) click 1
    check "the dialog closes on 設定" gone_within "$scr_pid" 10
    check "設定 writes the first save of the defaults" cmp -s "$ini" "$out/expected.ini"
  else
    fail "/c shows the dialog"
  fi

  # "ｷｬﾝｾﾙ" after moving a slider leaves the file as it was.
  cp "$ini" "$out/before.ini" 2>/dev/null
  start_scr /c
  if read -r cx cy cw ch < <(client_of "$dialog_title"); then
    sleep 1.5
    shot "$out/cancel-before.png"
    # Two clicks on the right arrow of the size slider.
    xdotool mousemove $((cx + 68 + 129 - 6)) $((cy + 60 + 8)) click 1
    sleep 0.3
    xdotool click 1
    sleep 0.5
    shot "$out/cancel-after.png"
    convert "$out/cancel-before.png" -crop "30x14+$((cx + 205))+$((cy + 64))" +repage "$out/value-before.png"
    convert "$out/cancel-after.png" -crop "30x14+$((cx + 205))+$((cy + 64))" +repage "$out/value-after.png"
    moved=$(compare -metric AE "$out/value-before.png" "$out/value-after.png" null: 2>&1 || true)
    check "the slider's value label follows the arrow clicks" test "${moved%% *}" -gt 0
    xdotool mousemove $((cx + 256)) $((cy + 222)) click 1
    check "the dialog closes on ｷｬﾝｾﾙ" gone_within "$scr_pid" 10
    check "ｷｬﾝｾﾙ leaves the file unchanged" cmp -s "$ini" "$out/before.ini"
  else
    fail "/c shows the dialog a second time"
  fi

  # The keyboard: the first slider has the focus when the dialog opens, Tab
  # goes down the sliders and on to the boxes, Right and Left take the arrow
  # step, Page Up and Page Down the page step (Page Up toward the minimum),
  # Home and End the ends, Space toggles a box; Escape and Return do nothing.
  # The same keys give the same bytes in the Qt dialog (tests/e2e/dialog).
  rm -f "$ini"
  start_scr /c
  if read -r cx cy cw ch < <(client_of "$dialog_title"); then
    sleep 1.5
    for keys in "Tab End" "Tab Right Right Prior" "Tab Tab Home Next" "Tab space" "Escape Return KP_Enter"; do
      # shellcheck disable=SC2086
      xdotool key --delay 80 $keys
      sleep 0.2
    done
    sleep 0.5
    shot "$out/dialog-keys.png"
    check "Escape and Return leave the dialog open" alive "$scr_pid"
    xdotool mousemove $((cx + 172)) $((cy + 222)) click 1
    gone_within "$scr_pid" 10 > /dev/null
    {
      printf '[Section]\r\n'
      printf '\xBB\xB2\xBD\xDE= 3\r\n'
      printf '\x94\x9A\x94\xAD\x93\x78= 100\r\n'
      printf '\x94\xF2\x8E\x55\x93\x78= 2\r\n'
      printf '\x90\x94\x97\xCA= 800\r\n'
      printf '\xBD\xCA\xDF\xDD= 3\r\n'
      printf '\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)= 0\r\n'
      printf '\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 1\r\n'
      printf '\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 1\r\n'
      printf '\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)= 1\r\n'
    } > "$out/expected-keys.ini"
    check "keys alone set the sliders and a box; 設定 writes them" cmp -s "$ini" "$out/expected-keys.ini"
  else
    fail "/c shows the dialog for the keyboard"
  fi

  # Stored values the controls refuse or dim, and the "ﾗﾝﾀﾞﾑ" labels: the
  # size 2.5 shows 2, the quantity 2000 its design value 500, a switch of 2
  # stays dimmed when untouched, a label click turns ticked into clear and
  # dimmed into clear; "設定" writes what the controls show.
  {
    printf '[Section]\r\n'
    printf '\xBB\xB2\xBD\xDE=2.5\r\n'
    printf '\x94\x9A\x94\xAD\x93\x78=10\r\n'
    printf '\x94\xF2\x8E\x55\x93\x78=10\r\n'
    printf '\x90\x94\x97\xCA=2000\r\n'
    printf '\xBD\xCA\xDF\xDD=5\r\n'
    printf '\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)=1\r\n'
    printf '\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)=2\r\n'
    printf '\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)=2\r\n'
    printf '\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)=1\r\n'
  } > "$ini"
  {
    printf '[Section]\r\n'
    printf '\xBB\xB2\xBD\xDE= 2\r\n'
    printf '\x94\x9A\x94\xAD\x93\x78= 10\r\n'
    printf '\x94\xF2\x8E\x55\x93\x78= 10\r\n'
    printf '\x90\x94\x97\xCA= 500\r\n'
    printf '\xBD\xCA\xDF\xDD= 5\r\n'
    printf '\xBB\xB2\xBD\xDE(\xD7\xDD\xC0\xDE\xD1)= 0\r\n'
    printf '\x94\x9A\x94\xAD\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 0\r\n'
    printf '\x94\xF2\x8E\x55\x93\x78(\xD7\xDD\xC0\xDE\xD1)= 2\r\n'
    printf '\x90\x94\x97\xCA(\xD7\xDD\xC0\xDE\xD1)= 1\r\n'
  } > "$out/expected-shown.ini"
  start_scr /c
  if read -r cx cy cw ch < <(client_of "$dialog_title"); then
    sleep 1.5
    xdotool mousemove $((cx + 270)) $((cy + 70)) click 1
    sleep 0.3
    xdotool mousemove $((cx + 270)) $((cy + 94)) click 1
    sleep 0.5
    shot "$out/dialog-file-values.png"
    xdotool mousemove $((cx + 172)) $((cy + 222)) click 1
    gone_within "$scr_pid" 10 > /dev/null
    check "設定 writes what the controls show (refused, dimmed and toggled values)" \
      cmp -s "$ini" "$out/expected-shown.ini"
  else
    fail "/c shows the dialog with stored values"
  fi

  # The close box (a close request) writes nothing either.
  cp "$ini" "$out/before.ini"
  start_scr /c
  if client_of "$dialog_title" > /dev/null; then
    sleep 1
    wine "$probe" close dialog > /dev/null 2>&1
    check "a close request closes the dialog" gone_within "$scr_pid" 10
    check "closing the dialog leaves the file unchanged" cmp -s "$ini" "$out/before.ini"
  else
    fail "/c shows the dialog for the close request"
  fi

  # The client area is the panel whatever the frame: under a caption of 36
  # pixels instead of 18 it stays 312x267 and shows the whole link line.
  tall_caption_checks() {
    check "under a 36-pixel caption the client area is 312x267 (${cw}x${ch})" test "${cw}x${ch}" = 312x267
    tall_link=$(yellow "$out/dialog-tall-caption.png" "214x16+$((cx + 16))+$((cy + 240))")
    check "under a 36-pixel caption the link's line is whole ($tall_link of ${link_pixels:-?} link pixels)" \
      test "$tall_link" -gt 100 -a "$tall_link" = "${link_pixels:-0}"
  }
  dialog_under "under a 36-pixel caption" dialog-tall-caption tall_caption usual_caption tall_caption_checks

  # Every label measured in the font it is drawn in: none is cut and none
  # lacks a glyph (every caption's characters are in the font itself), with
  # the design face (the replacement above) and without any replacement,
  # where the dialog takes the first Shift-JIS face that draws every caption
  # (Debian's IPA P Gothic). The screenshot shows that dialog.
  labels=$build/tests/e2e/wine/win32_host_test.exe
  if wine "$labels" --labels > "$out/labels.log" 2>&1; then
    pass "no label is cut or lacks a glyph ($(grep -m1 'face asked' "$out/labels.log" | tr -d '\r' | sed 's/^ *//'))"
  else
    fail "labels cut or lacking glyphs: $(grep FAIL "$out/labels.log" | tr -d '\r' | tr '\n' ';')"
  fi
  # (the labels are measured before the dialog opens)
  no_replacements_and_labels() {
    no_replacements
    wineserver -k; wineserver -w
    if wine "$labels" --labels > "$out/labels-without-replacement.log" 2>&1; then
      pass "without the font replacements no label is cut or lacks a glyph ($(grep -m1 'face asked' "$out/labels-without-replacement.log" | tr -d '\r' | sed 's/^ *//'))"
    else
      fail "without the font replacements labels are cut or lack glyphs: $(grep FAIL "$out/labels-without-replacement.log" | tr -d '\r' | tr '\n' ';')"
    fi
  }
  dialog_under "without the font replacements" dialog-without-replacement no_replacements_and_labels replacements :

  # A save that cannot be written: a message box titled "Flurvane" says so
  # with the path and the system's reason, the dialog stays open, and "設定"
  # saves once the folder takes files again. The folder turns read-only
  # after the dialog has chosen its settings file there.
  save_fails() {  # save_fails NAME DIR BREAK MEND
    local name=$1 dir=$2 break_it=$3 mend=$4 saved_scr=$scr text
    printf '[Section]\r\n; kept\r\n' > "$dir/Flurvane.ini"
    cp "$dir/Flurvane.ini" "$dir.before"
    scr=$dir/Flurvane.scr
    start_scr /c
    scr=$saved_scr
    if ! read -r cx cy cw ch < <(client_of "$dialog_title"); then
      fail "$name: /c shows the dialog"
      return
    fi
    sleep 1
    $break_it "$dir"
    xdotool mousemove $((cx + 172)) $((cy + 222)) click 1
    sleep 1.5
    text=$(wine "$probe" text Flurvane 2>/dev/null | tr -d '\r')
    shot "$out/save-failed-$name.png"
    check "$name: a message box \"Flurvane\" tells the failed save" \
      test "$(printf '%s\n' "$text" | head -n1)" = "設定を保存できませんでした。"
    check "$name: the message names the file and a reason ($(printf '%s' "$text" | tail -n1))" \
      test "$(printf '%s\n' "$text" | sed -n 3p)" = "$(winepath -w "$dir/Flurvane.ini")" -a \
           -n "$(printf '%s\n' "$text" | sed -n 4p)"
    wine "$probe" close Flurvane > /dev/null 2>&1
    sleep 0.5
    check "$name: the dialog stays open" alive "$scr_pid"
    check "$name: the old file is whole" cmp -s "$dir/Flurvane.ini" "$dir.before"
    $mend "$dir"
    xdotool mousemove $((cx + 172)) $((cy + 222)) click 1
    check "$name: once the folder takes files, 設定 saves and closes" gone_within "$scr_pid" 10
    check "$name: the retried save wrote the values" env LC_ALL=C grep -qF "$(printf '\xBD\xCA\xDF\xDD= 5')" "$dir/Flurvane.ini"
  }
  mkdir -p "$out/readonly"
  cp "$build/hosts/win32/Flurvane.scr" "$out/readonly/"
  save_fails read-only "$out/readonly" read_only writable
  if [ "$(id -u)" = 0 ]; then
    # A 2 MiB file system filled to the last block once the dialog is open.
    mkdir -p "$out/full"
    if mount -t tmpfs -o size=2m tmpfs "$out/full"; then
      mounted+=("$out/full")
      cp "$build/hosts/win32/Flurvane.scr" "$out/full/"
      fill() { head -c 4M /dev/zero > "$1/filler" 2>/dev/null || true; }
      unfill() { rm -f "$1/filler"; }
      save_fails full-disk "$out/full" fill unfill
      cp "$out/full/Flurvane.ini" "$out/full-disk.ini" 2>/dev/null
      umount "$out/full" && unset 'mounted[-1]'
    else
      fail "full-disk: a small tmpfs could be mounted"
    fi
  else
    echo "  skip  full-disk save (mounting a small file system needs root)"
  fi

  # The 95/98 family, as Wine reports it for one program.
  wine reg add 'HKCU\Software\Wine\AppDefaults\Flurvane.scr' /v Version /d win98 /f > /dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\AppDefaults\wine_probe.exe' /v Version /d win98 /f > /dev/null 2>&1
  check "Wine reports the 95/98 family" test "$(wine "$probe" version 2>/dev/null | tr -d '\r')" = "9x"
  start_scr /a 1234
  check "/a 1234 runs and ends" gone_within "$scr_pid" 15
  start_scr /s
  check "95/98 mode: /s shows sparks" wait_sparks "$out/saver98.png"
  xdotool click 1
  check "95/98 mode: without password.cpl a click ends the saver" gone_within "$scr_pid" 10
  wine reg delete 'HKCU\Software\Wine\AppDefaults\Flurvane.scr' /f > /dev/null 2>&1
  wine reg delete 'HKCU\Software\Wine\AppDefaults\wine_probe.exe' /f > /dev/null 2>&1

  # At 144 dpi the dialog is laid out 1.5 times larger: the panel is 401
  # lines high, so its middle line (RGB(220, 220, 250)) is line 200, where
  # the 96 dpi panel would show RGB(156, 156, 186).
  dpi_144_checks() {
    check "at 144 dpi the dialog's client is the panel scaled, 468x401 (${cw}x${ch})" test "${cw}x${ch}" = 468x401
    check "at 144 dpi the panel's gradient is scaled" \
      test "$(pixel "$out/dialog-144dpi.png" $((cx + 5)) $((cy + 200)))" = "220,220,250"
  }
  dialog_under "at 144 dpi" dialog-144dpi dpi_144 dpi_usual dpi_144_checks
done

finish
