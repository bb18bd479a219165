#!/usr/bin/env bash
# The project's own Wayland end-to-end tests (tests/e2e/wayland) on Debian
# 13's sway 1.10, weston 14 and Xwayland, with the build from 10-build
# (without it there are no tests, and that fails).
set -euo pipefail
cd "$SRC"
ctest --preset ci-gcc -L wayland -j "$(( JOBS < 4 ? JOBS : 4 ))" --output-on-failure --no-tests=error
