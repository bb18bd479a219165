#!/usr/bin/env bash
# The optimised Release build must give the same bytes as the others: build
# it and run the renderer's reference cases there.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target flurvane-render flurvane_tests
ctest --preset release -R '^render\.reference\.'
