#!/usr/bin/env bash
# Makes the animated picture at the top of the README, docs/flurvane.webp:
# consecutive frames of the real saver from flurvane-render (default
# settings, a fixed time step), joined into a looping animated WebP with
# img2webp (Debian package webp).
#
# Usage: scripts/make-animation.sh [OUTPUT]   (default docs/flurvane.webp)
# Environment: SIZE (480x300), FIRST (frame 600), COUNT (75 frames),
# DELAY (40 ms a frame: 3 seconds), QUALITY (lossy quality, 45), which give
# about 400 kB.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=${1:-docs/flurvane.webp}
size=${SIZE:-480x300} first=${FIRST:-600} count=${COUNT:-75} delay=${DELAY:-40} quality=${QUALITY:-45}
command -v img2webp >/dev/null || { echo "make-animation: install img2webp (package webp)" >&2; exit 1; }

render=build/programs/hosts/offscreen/flurvane-render
if [ ! -x "$render" ]; then
  cmake --preset programs >/dev/null
  cmake --build --preset programs --target flurvane-render >/dev/null
fi

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
# One run of the renderer writes every frame from the first on, numbered so
# that the names sort in frame order.
"$render" --size "$size" --time-step 0.0325 --frames $((first + count - 1)) --first "$first" --every 1 \
  --png-frames "$frames"
args=(-loop 0 -min_size -lossy -q "$quality" -m 6 -d "$delay" "$frames"/frame-*.png)
img2webp "${args[@]}" -o "$out" >/dev/null 2>&1 || { echo "make-animation: img2webp failed" >&2; exit 1; }
echo "$out: $count frames of $size, $(du -k "$out" | cut -f1) kB"
