#!/usr/bin/env bash
# Builds and runs every test: the core and hosts with GCC and clang (warnings
# as errors), the sanitizer build, then each extra suite in scripts/test.d/.
# Prints how long each step took.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=$(nproc)
summary=()
step() {
  local name=$1; shift
  local t0=$SECONDS
  echo "==> $name"
  "$@"
  summary+=("$(printf '%-28s %5ds' "$name" $((SECONDS - t0)))")
}
preset() {
  local p=$1; shift
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
  ctest --preset "$p" -j "$jobs" "$@"
}

step "gcc (warnings as errors)" preset ci-gcc
step "clang (warnings as errors)" preset ci-clang -LE slow
step "address+undefined sanitizers" preset asan -LE slow
for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  step "$(basename "$extra" .sh)" bash "$extra"
done

echo
echo "Step timings:"
printf '  %s\n' "${summary[@]}"
