#!/usr/bin/env bash
# The web page: builds it into build/web/ (scripts/build-web.sh), checks that
# the module needs no WebAssembly SIMD, runs the pacing's unit tests under
# node, then the browser suite in headless Chromium (tests/e2e/web): exact
# frames against flurvane-render, live settings, the saved INI, screenshots
# and the figures. The native programs come from the gcc build of
# scripts/test.sh (built here when missing). Screenshots and the figures
# table land in build/web-test/ (WEB_SCREENSHOTS=docs to refresh the ones
# under docs/).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
out=build/web-test
rm -rf "$out"
mkdir -p "$out"

scripts/build-web.sh

native=build/ci-gcc
if [ ! -x $native/hosts/offscreen/flurvane-render ] || [ ! -x $native/bench/flurvane-bench ]; then
  cmake --preset ci-gcc >/dev/null
  cmake --build --preset ci-gcc --target flurvane-render flurvane-bench
fi

simd=$(wasm-dis build/web/flurvane.wasm | grep -cE 'v128|[if](8|16|32|64)x[0-9]+\.' || true)
if [ "$simd" -ne 0 ]; then
  echo "web: flurvane.wasm uses WebAssembly SIMD ($simd instructions)" >&2
  exit 1
fi
echo "web: flurvane.wasm uses no SIMD instruction"

node --test tests/e2e/web/pacer.test.mjs

/usr/bin/python3 tests/e2e/web/web_test.py --web build/web \
  --render $native/hosts/offscreen/flurvane-render --bench $native/bench/flurvane-bench \
  --screenshots "${WEB_SCREENSHOTS:-$out}" --figures "$out/figures.md" --keep "$out/failed"
