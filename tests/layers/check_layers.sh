#!/usr/bin/env bash
# Which layer of the core may include which (docs/architecture.md), that the
# core includes no platform header, and that no host reaches into the saver
# state past the driver. Prints every breach; exit status 1 when there is one.
set -uo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
cd "$root" || exit 2
status=0

# layer: the layers its files may include (besides its own).
declare -A allowed=(
  [base]=""
  [settings]="base"
  [dialog]="base settings"
  [startup]="base settings"
  [render]="base"
  [sim]="base render"
  [saver]="base settings render sim"
)

for layer in "${!allowed[@]}"; do
  [ -d "src/$layer" ] || continue
  ok="$layer ${allowed[$layer]}"
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
    if ! grep -qw -- "$target" <<<"$ok"; then
      echo "layers: $line  ($layer may use: ${allowed[$layer]:-nothing})"
      status=1
    fi
  done < <(grep -Hn '#include "[^"/]*/' "src/$layer"/*.h "src/$layer"/*.cpp 2>/dev/null)
  # A layer folder that is not listed above has no rule yet.
done
for dir in src/*/; do
  layer=$(basename "$dir")
  [ -n "${allowed[$layer]+x}" ] || { echo "layers: src/$layer has no rule in $0"; status=1; }
done

# The core knows no platform.
if grep -rnE '#include <(windows\.h|windowsx\.h|X11/|wayland|Q[A-Z]|unistd\.h|sys/|emscripten)' src; then
  echo "layers: the core includes a platform header (above)"
  status=1
fi

# Hosts run the saver through the driver (src/saver/saver_run.h) only.
if grep -rn 'SaverState\|saver/saver_state\.h' hosts; then
  echo "layers: a host uses the saver state past the driver (above)"
  status=1
fi

[ "$status" -eq 0 ] && echo "layers: every include follows the layer rules"
exit "$status"
