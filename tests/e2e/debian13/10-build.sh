#!/usr/bin/env bash
# The CI preset (GCC 14, Qt 6.8, warnings as errors) builds, and the unit
# tests pass.
set -euo pipefail
cd "$SRC"
gcc --version | head -n1
cmake --preset ci-gcc >/dev/null
cmake --build --preset ci-gcc -j "$JOBS"
ctest --preset ci-gcc -L unit -j "$JOBS" --output-on-failure
