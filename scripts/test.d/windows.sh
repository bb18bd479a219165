#!/usr/bin/env bash
# The Windows builds: Flurvane.scr for x64 and x86 with mingw-w64, warnings
# as errors, then the Wine smoke tests of both (x86 only where 32-bit Wine
# is installed).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

builds=()
for preset in mingw-x64 mingw-x86; do
  echo "==> $preset"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$jobs" --target flurvane-scr flurvane-render wine_probe win32_host_test
  scr=build/$preset/hosts/win32/Flurvane.scr
  # Self-contained: nothing but system DLLs may be imported.
  extra=$(objdump -p "$scr" | awk '/DLL Name:/ {print $3}' |
          grep -viE '^(kernel32|user32|gdi32|shell32|winmm|msvcrt|advapi32|ole32)\.dll$' || true)
  if [ -n "$extra" ]; then
    echo "$scr imports non-system DLLs: $extra" >&2
    exit 1
  fi
  builds+=("build/$preset")
done

if ! command -v wine > /dev/null || ! command -v Xvfb > /dev/null; then
  echo "windows: Wine or Xvfb missing, smoke tests skipped (run scripts/setup.sh)" >&2
  exit 1
fi
wine_builds=(build/mingw-x64)
if [ -e /usr/lib/wine/wine ] || dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "ok installed"; then
  wine_builds+=(build/mingw-x86)
else
  echo "windows: 32-bit Wine (wine32:i386) not installed, the x86 build is not run" >&2
fi
timeout 900 bash tests/e2e/wine/run_wine_tests.sh build/wine-tests "${wine_builds[@]}"
if command -v Xephyr > /dev/null; then
  timeout 480 bash tests/e2e/wine/run_monitor_tests.sh build/wine-monitor-tests build/mingw-x64
else
  echo "windows: Xephyr missing, the two-monitor tests are not run (scripts/setup.sh windows)" >&2
  exit 1
fi
