#!/usr/bin/env bash
# arm64 (a Raspberry Pi 4 or 5 and the like): the cross build of every Linux
# program and test (preset aarch64, warnings as errors), run on this machine
# under qemu-user with the multiarch arm64 libraries:
#   - the unit tests, among them the drawing paths' comparisons with the
#     reference (neon and portable), the golden frames, the layer check and
#     the check that no fused multiply-add is in the core's objects;
#   - the renderer's reference hashes (README, tests/e2e/render) and its
#     argument checks;
#   - random settings, sizes and time steps against this machine's x86-64
#     bytes (ARM64_RANDOM_CASES, default 10; ARM64_RANDOM_SEED);
#   - the arm64 package (scripts/package.sh --arch arm64): lintian without
#     errors or warnings, and its programs, unpacked, answer --version and
#     hold on an Xvfb screen exactly the x86-64 renderer's frame.
# Its speed on a real Pi cannot be measured here.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
jobs=$(nproc)
note() { echo "arm64: $*"; }
fail() { echo "arm64: FAIL: $*" >&2; exit 1; }
t0=$SECONDS
lap() { note "$1 ($((SECONDS - t0)) s so far)"; }

scripts/setup.sh arm64 >/dev/null
cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 -j "$jobs" >/dev/null || { cmake --build --preset aarch64 -j 1; fail "the cross build"; }
lap "cross build done"
file -b build/aarch64/hosts/linux/flurvane | grep -q 'ARM aarch64' || fail "flurvane is not an arm64 program"

ctest --preset aarch64 -j "$jobs" -L unit
ctest --preset aarch64 -j "$jobs" -R '^render\.(reference\.|arguments$)'
lap "unit tests, golden frames and hashes under qemu-user passed"

# This machine's renderer, for the bytes to compare with.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target flurvane-render >/dev/null
native=build/release/hosts/offscreen/flurvane-render
work=$(mktemp -d "${TMPDIR:-/tmp}/flurvane-arm64.XXXXXX")
xvfb_pid= saver_pid=
cleanup() {
  [ -z "$saver_pid" ] || kill "$saver_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
qemu=(qemu-aarch64 -L /)
python3 tests/arm64/random_settings.py "$native" "${qemu[*]} build/aarch64/hosts/offscreen/flurvane-render" \
  "${ARM64_RANDOM_CASES:-10}" "${ARM64_RANDOM_SEED:-27}" "$work/random"
lap "random settings match"

deb=$(scripts/package.sh --arch arm64 | tail -1)
case $(basename "$deb") in flurvane_*_arm64.deb) ;; *) fail "package name $deb" ;; esac
lintian --pedantic -I "$deb" > "$work/lintian.txt" 2>&1 || true
grep -v '^running with root privileges' "$work/lintian.txt" | sed 's/^/  lintian: /' || true
! grep -qE '^(E|W): ' "$work/lintian.txt" || fail "lintian reports errors or warnings"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no dependencies from dpkg-shlibdeps"
dpkg-deb -x "$deb" "$work/x"
"${qemu[@]}" "$work/x/usr/bin/flurvane" --version | grep -qx "flurvane $(dpkg-deb -f "$deb" Version)" ||
  fail "the packaged flurvane does not answer --version"
"${qemu[@]}" "$work/x/usr/libexec/xscreensaver/flurvane-xss" --help >/dev/null || fail "flurvane-xss --help"
# The Plasma wallpaper plugin, where the arm64 Qt 6 Quick is installed: its
# package and its arm64 QML module in the arm64 Qt's folder.
if [ -f /usr/lib/aarch64-linux-gnu/cmake/Qt6Quick/Qt6QuickConfig.cmake ]; then
  [ -f "$work/x/usr/share/plasma/wallpapers/org.flurvane.wallpaper/metadata.json" ] || fail "no Plasma wallpaper in the package"
  file "$work/x/usr/lib/aarch64-linux-gnu/qt6/qml/org/flurvane/plasma/libflurvaneplasmaplugin.so" | grep -q 'ARM aarch64' ||
    fail "no arm64 QML module for the Plasma wallpaper in the package"
fi

# The packaged flurvane-xss on an 800x600 Xvfb with the test aids: its held
# frame is the x86-64 renderer's frame of the README's reference case.
step=0.0325 hold=400
"$native" --size 800x600 --time-step $step --frames $hold --raw "$work/expected.raw"
[ "$(sha256sum <"$work/expected.raw" | cut -c1-64)" = f3d39458b7f6c0d8b4744bcbc3d6a6a740e179fbffa01f6fea2249d5378bc308 ] ||
  fail "this machine's renderer lost the README's reference hash"
"$native" --size 800x600 --time-step $step --frames $hold --png "$work/expected.png"
: > "$work/displayfd"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/displayfd" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
[ -s "$work/displayfd" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/displayfd")"
FLURVANE_TEST_TIME_STEP=$step FLURVANE_TEST_HOLD_FRAME=$hold \
  "${qemu[@]}" "$work/x/usr/libexec/xscreensaver/flurvane-xss" --root &
saver_pid=$!
rgb() { convert "$1" rgb:-; }
held=no
import -window root "$work/screen.png"
for _ in $(seq 120); do
  sleep 0.5
  import -window root "$work/next.png"
  if cmp -s <(rgb "$work/screen.png") <(rgb "$work/next.png") && cmp -s <(rgb "$work/next.png") <(rgb "$work/expected.png"); then
    held=yes
    break
  fi
  mv "$work/next.png" "$work/screen.png"
done
[ $held = yes ] || fail "the packaged flurvane-xss never held the reference frame on the screen"
kill -TERM "$saver_pid"
wait "$saver_pid" 2>/dev/null || true
saver_pid=
lap "the arm64 package is lintian-clean and its programs run under qemu-user"
note "passed in $((SECONDS - t0)) s"
