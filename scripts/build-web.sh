#!/usr/bin/env bash
# Builds the web page into build/web/, ready to copy to any static host:
# the core as WebAssembly (preset wasm), the page's files, the settings
# table as settings.json, the dialog's picture, and in downloads/ whichever
# of the .deb, the MSIs and the zip have been built (listed in downloads.json,
# so the page links only those).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v emcc >/dev/null || { echo "build-web: emcc (emscripten) is missing: run scripts/setup.sh web first" >&2; exit 1; }

cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "${JOBS:-$(nproc)}"

out=build/web
rm -rf "$out"
mkdir -p "$out/downloads"
cp web/index.html web/style.css web/flurvane.js "$out/"
cp build/wasm/hosts/web/flurvane.wasm build/wasm/hosts/web/settings.json "$out/"
cp docs/dialog.png "$out/"

version=$(sed -n 's/^ *"version": "\([^"]*\)".*/\1/p' "$out/settings.json")
missing=()
present=()
for name in "flurvane_${version}_amd64.deb" "Flurvane-${version}-x64.msi" "Flurvane-${version}-x86.msi" \
            "Flurvane-${version}-windows.zip"; do
  found=$(find build -path build/web -prune -o -type f -name "$name" -print 2>/dev/null | head -n 1)
  if [ -n "$found" ]; then cp "$found" "$out/downloads/"; present+=("$name"); else missing+=("$name"); fi
done
# The page shows the links of these files only.
{
  printf '['
  sep=
  for name in ${present[@]+"${present[@]}"}; do printf '%s"%s"' "$sep" "$name"; sep=', '; done
  printf ']\n'
} > "$out/downloads.json"
echo "build-web: the page is in $out/ (copy the folder to any static host)"
[ ${#missing[@]} -eq 0 ] || echo "build-web: not built yet, so the page shows no link to them: ${missing[*]}"
