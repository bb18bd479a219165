#!/usr/bin/env bash
# The Plasma wallpaper's QML module built here (GCC 14, Qt 6.8) outside
# Plasma (tests/e2e/plasma): its held frame exact at scales 1, 1.5 and 2,
# black with one line without memory, its rate under the battery rule, and
# the settings page's save against the settings dialog's bytes, driven
# through its controls' object names. Skipped when the build has no module
# (no Qt 6 Quick headers in the root).
set -euo pipefail
cd "$SRC"
[ -f "$BUILD/hosts/plasma/qml/org/flurvane/plasma/qmldir" ] || { echo "SKIP: the build has no Plasma module"; exit 77; }
ctest --preset ci-gcc -R '^plasma\.' --output-on-failure --no-tests=error
