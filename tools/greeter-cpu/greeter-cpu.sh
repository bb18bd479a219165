#!/usr/bin/env bash
# The CPU of KDE Plasma's lock screen greeter (kscreenlocker_greet) with
# Flurvane's wallpaper plugin, with Plasma's image wallpaper
# (org.kde.image) and with a small moving square, and the frames a second
# it renders, each of its threads' share (llvmpipe's rasterizer threads
# summed) and the median time a frame took. The greeter runs in
# its test mode (--testing: the lock screen's scene without locking) as a
# Wayland client of kwin_wayland nested in an Xvfb of each size, as the
# lock screen runs under kwin; kwin's own CPU is printed too. Frames are
# counted from the scene graph's own timing lines (QSG_RENDER_TIMING=1, one
# line a frame rendered); the render loop and graphics API come from
# QSG_INFO=1. Each row is one run of --seconds after --warmup (the first
# seconds are the speed measurement and the greeter's fade-in).
#
# Run inside the Debian 13 root (as root: `scripts/test.d/debian13.sh
# --shell`, then `bash /src/tools/greeter-cpu/greeter-cpu.sh`). The plugin
# is the installed package's (tests/e2e/debian13/20-package) or, with
# --build, the build's module and package folder in $BUILD (no install).
# A measurement, not a test: figures depend on the machine and on what
# else runs on it.
#
# usage: tools/greeter-cpu/greeter-cpu.sh [--build] [--seconds S] [--warmup S] [--sizes "A B"] [--plugins "A B"] [--env "V=X ..."]
#   --build          the module and package of $BUILD (default /src/build/ci-gcc), not the installed ones
#   --seconds S      measured seconds per row (default 10)
#   --warmup S       seconds from the greeter's start to the measurement (default 8)
#   --sizes "A B"    screen sizes (default "1280x720 1920x1080")
#   --plugins "A B"  wallpaper plugins (default "org.flurvane.wallpaper org.kde.image moving-square"; the
#                    last a stand-in made here for any moving wallpaper: a small square crossing the screen)
#   --env "V=X ..."  extra variables for the greeter (say QSG_RENDER_LOOP=basic), for experiments
#   --without-fader  the greeter's WallpaperFader (the blur and colour effects it lays over the wallpaper)
#                    left out, from a copy of Plasma's org.kde.breeze.components on the import path: what
#                    the greeter's effects cost apart from the wallpaper (Plasma's files are not changed)
set -uo pipefail
SRC=${SRC:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
BUILD=${BUILD:-$SRC/build/ci-gcc}
use_build=
seconds=10
warmup=8
sizes="1280x720 1920x1080"
plugins="org.flurvane.wallpaper org.kde.image moving-square"
extra=()
without_fader=
while [ $# -gt 0 ]; do
  case $1 in
    --build) use_build=1; shift ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --plugins) plugins=$2; shift 2 ;;
    --env) read -r -a extra <<< "$2"; shift 2 ;;
    --without-fader) without_fader=1; shift ;;
    -h|--help) sed -n '2,32p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "greeter-cpu: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
done
export SRC BUILD
# shellcheck source=../../tests/e2e/debian13/lib/compositors.bash
source "$SRC/tests/e2e/debian13/lib/compositors.bash"
GREETER=$(ls /usr/lib/*/libexec/kscreenlocker_greet 2>/dev/null | head -n1)
[ -x "$GREETER" ] || fail "kscreenlocker_greet is not installed"
command -v kwin_wayland >/dev/null || fail "kwin_wayland is not installed"

# The plugin where the greeter finds it without an install: the package
# folder in the test user's own data folder, the module on the import path.
module_env=()
if [ -n "$use_build" ]; then
  [ -f "$BUILD/hosts/plasma/qml/org/flurvane/plasma/qmldir" ] || fail "$BUILD has no Plasma module"
  mkdir -p "$WORK/.local/share/plasma/wallpapers" "$WORK/qml"
  cp -r "$BUILD/hosts/plasma/wallpaper/org.flurvane.wallpaper" "$WORK/.local/share/plasma/wallpapers/"
  cp -r "$BUILD/hosts/plasma/qml/org" "$WORK/qml/"
  chown -R "$TEST_USER" "$WORK/.local" "$WORK/qml"
  module_env=(QML_IMPORT_PATH="$WORK/qml")
elif [ ! -f /usr/share/plasma/wallpapers/org.flurvane.wallpaper/metadata.json ]; then
  fail "no org.flurvane.wallpaper installed (install the package, or use --build)"
fi

# A stand-in for any moving wallpaper: a 16x16 white square crossing a
# black screen, a change of a few hundred pixels a frame, written to the
# test user's own data folder as the wallpaper `moving-square`.
standin=$WORK/.local/share/plasma/wallpapers/moving-square
mkdir -p "$standin/contents/ui"
cat > "$standin/metadata.json" <<'EOF'
{
    "KPackageStructure": "Plasma/Wallpaper",
    "KPlugin": { "Id": "moving-square", "Name": "Moving square" },
    "X-Plasma-API-Minimum-Version": "6.0"
}
EOF
cat > "$standin/contents/ui/main.qml" <<'EOF'
import QtQuick
import org.kde.plasma.plasmoid

WallpaperItem {
    Rectangle {
        anchors.fill: parent
        color: "black"
        Rectangle {
            width: 16
            height: 16
            y: parent.height / 2
            color: "white"
            NumberAnimation on x { from: 0; to: 1000; duration: 4000; loops: Animation.Infinite }
        }
    }
}
EOF
chown -R "$TEST_USER" "$WORK/.local"

# The lock screen's components without the fader: the module copied, its
# files read from the copy (not from the plugin's compiled-in copies), the
# fader an empty item with the same properties, so the wallpaper shows as
# it is.
if [ -n "$without_fader" ]; then
  components=$(ls -d /usr/lib/*/qt6/qml/org/kde/breeze/components 2>/dev/null | head -n1)
  [ -f "$components/WallpaperFader.qml" ] || fail "no org.kde.breeze.components with a WallpaperFader"
  mkdir -p "$WORK/qml/org/kde/breeze"
  cp -r "$components" "$WORK/qml/org/kde/breeze/"
  sed -i '/^prefer /d' "$WORK/qml/org/kde/breeze/components/qmldir"
  python3 - "$WORK/qml/org/kde/breeze/components/WallpaperFader.qml" <<'EOF' || fail "the fader could not be left out"
import sys
path = sys.argv[1]
text = open(path).read()
start, end = text.index("    FastBlur {"), text.index("    states: [")
text = text[:start] + text[end:]
text = text.replace("property alias source: wallpaperBlur.source", "property Item source")
open(path, "w").write(text)
EOF
  chown -R "$TEST_USER" "$WORK/qml"
  module_env=(QML_IMPORT_PATH="$WORK/qml")
fi

cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# threads PID: "name ticks" for each thread, llvmpipe's rasterizer threads
# summed as one.
threads() {
  local t
  for t in /proc/"$1"/task/*; do
    printf '%s %s\n' "$(tr ' ' _ < "$t/comm")" "$(cpu_ticks "${t#/proc/}")"
  done 2>/dev/null | awk '{ n = $1; sub(/-[0-9]+$/, "-*", n); s[n] += $2 } END { for (n in s) print n, s[n] }'
}
# medians LOG SKIP: the median time a frame took (ms) and its swap's share,
# over the frames after the first SKIP lines.
medians() {
  local lines
  lines=$(grep -i 'frame rendered' "$1" | tail -n +$(($2 + 1)) | sed -n 's/.*rendered.* in \([0-9]*\)ms.*swap=\([0-9]*\).*/\1 \2/p')
  [ -n "$lines" ] || { echo "- -"; return; }
  echo "$(cut -d' ' -f1 <<< "$lines" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" \
    "$(cut -d' ' -f2 <<< "$lines" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
}
frames_in() { grep -ci 'frame rendered' "$1" 2>/dev/null || true; }
start_session_bus
rows=()
split=()
info=
for size in $sizes; do
  for plugin in $plugins; do
    as_user sh -c "printf '[Greeter]\nWallpaperPlugin=$plugin\n' > '$WORK/config/kscreenlockerrc'"
    start_xvfb "$size"
    compositor "$WORK/kwin.log" DBUS_SESSION_BUS_ADDRESS="$BUS" DISPLAY="$XVFB" \
      kwin_wayland --x11-display "$XVFB" --socket wl-test --width "${size%x*}" --height "${size#*x}"
    log=$WORK/greeter-$size-$plugin.log
    start GREET env DBUS_SESSION_BUS_ADDRESS="$BUS" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wl-test \
      QSG_INFO=1 QSG_RENDER_TIMING=1 "${module_env[@]}" "${extra[@]}" "$GREETER" --testing > "$log" 2>&1
    sleep "$warmup"
    running "$GREET" || fail "the greeter ended ($plugin, $size): $(tail -5 "$log")"
    g0=$(cpu_ticks "$GREET") k0=$(cpu_ticks "$COMPOSITOR_PID") f0=$(frames_in "$log")
    threads "$GREET" > "$WORK/threads0"
    sleep "$seconds"
    g1=$(cpu_ticks "$GREET") k1=$(cpu_ticks "$COMPOSITOR_PID") f1=$(frames_in "$log")
    threads "$GREET" > "$WORK/threads1"
    hz=$(getconf CLK_TCK)
    read -r took swap <<< "$(medians "$log" "$f0")"
    split+=("$size $plugin: $(awk -v hz="$hz" -v t="$seconds" 'NR == FNR { a[$1] = $2; next }
      { d = 100 * ($2 - a[$1]) / hz / t; if (d >= 0.5) printf "%s %.1f%%  ", $1, d }' "$WORK/threads0" "$WORK/threads1")")
    rows+=("$(awk -v s="$size" -v p="$plugin" -v g=$((g1 - g0)) -v k=$((k1 - k0)) -v f=$((f1 - f0)) -v hz="$hz" -v t="$seconds" \
      -v took="$took" -v swap="$swap" 'BEGIN { printf "%-10s %-24s %8.1f %8.1f %8s %8s %8.1f", s, p, 100 * g / hz / t, f / t, took, swap, 100 * k / hz / t }')")
    [ -n "$info" ] || info=$(grep -E 'RENDERER|render loop|with backend|Animation Driver' "$log" | sed 's/ for window 0x[0-9a-f]*.*//' | sort -u)
    kill -TERM "$GREET"; ends_within 5 "$GREET" || kill -KILL "$GREET" 2>/dev/null
    kill -TERM "$COMPOSITOR_PID"; ends_within 10 "$COMPOSITOR_PID" || kill -KILL "$COMPOSITOR_PID" 2>/dev/null
    kill -TERM "$XVFB_PID"; ends_within 5 "$XVFB_PID" || true
    WAYLAND_NAME=
  done
done
echo "the greeter's scene graph:"
sed 's/^/  /' <<< "$info"
printf '%-10s %-24s %8s %8s %8s %8s %8s\n' size plugin "greet%" "frames/s" "ms/frame" "swap ms" "kwin%"
printf '%s\n' "${rows[@]}"
echo "the greeter's threads (per cent of a core):"
printf '  %s\n' "${split[@]}"
[ -z "${KEEP_WORK:-}" ] || echo "logs in $WORK"
