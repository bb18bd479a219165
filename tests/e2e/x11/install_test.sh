#!/usr/bin/env bash
# cmake --install into a staging folder puts every Linux file where the
# README says.
# Usage: install_test.sh BUILD_DIR
set -u
build=${1:?build dir}
stage=$(mktemp -d "${TMPDIR:-/tmp}/flurvane-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr > "$stage.log" 2>&1 \
  || { cat "$stage.log"; rm -f "$stage.log"; fail "cmake --install"; }
rm -f "$stage.log"
for f in usr/bin/flurvane usr/libexec/xscreensaver/flurvane-xss; do
  [ -x "$stage/$f" ] || fail "missing program /$f"
done
xml=$stage/usr/share/xscreensaver/config/flurvane-xss.xml
[ -f "$xml" ] || fail "missing /usr/share/xscreensaver/config/flurvane-xss.xml"
grep -q '<screensaver name="flurvane-xss"' "$xml" || fail "XML does not name flurvane-xss"
grep -q '<command arg="--root"/>' "$xml" || fail "XML has no --root command"
[ -f "$stage/usr/share/doc/Flurvane/linux.md" ] || fail "missing /usr/share/doc/Flurvane/linux.md"
# The installed entry program finds the installed flurvane's settings rule.
"$stage/usr/libexec/xscreensaver/flurvane-xss" --help | grep -q 'flurvane /c' || fail "--help"
echo "PASS: install"
