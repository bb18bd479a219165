#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each one for a bounded
# time over a copy of its seed corpus, so the committed corpus stays as it is.
# Fails on any finding; the crashing input is kept in build/fuzz/findings/.
#
#   FUZZ_SECONDS=600 scripts/test.d/fuzz.sh              longer runs
#   FUZZ_TARGETS="fuzz_ini_save" scripts/test.d/fuzz.sh  some targets only
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"fuzz_ini_load fuzz_ini_frames fuzz_ini_save fuzz_command_line"}
build=build/fuzz
cxx=${FUZZ_CXX:-clang++-14}
cc=${FUZZ_CC:-clang-14}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
  -DFLURVANE_FUZZ=ON -DFLURVANE_BUILD_TESTS=OFF -DFLURVANE_WERROR=ON >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"
status=0
for target in $targets; do
  corpus="$work/$target"
  cp -r "fuzz/corpus/$target" "$corpus"
  log="$work/$target.log"
  echo "==> $target for ${seconds}s"
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=3072 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$corpus" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
    grep -E 'stat::(number_of_executed_units|peak_rss_mb|new_units_added)' "$log" || true
  else
    status=1
    echo "$target: FINDING (input kept in $build/findings/)"
    tail -n 60 "$log"
  fi
done
exit $status
