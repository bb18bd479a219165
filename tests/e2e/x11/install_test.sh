#!/usr/bin/env bash
# cmake --install into a staging folder puts every Linux file where the
# README says.
# Usage: install_test.sh BUILD_DIR
set -u
build=$(cd "${1:?build dir}" && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/flurvane-install.XXXXXX")
trap 'status=$?; if [ "$status" -eq 0 ]; then rm -rf "$stage"; else echo "work folder kept: $stage" >&2; fi' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every file follows the prefix, apart from the two that XScreenSaver looks
# for in its own folders.
DESTDIR=$stage/opt cmake --install "$build" --prefix /opt/flurvane > "$stage.log" 2>&1 \
  || { cat "$stage.log"; rm -f "$stage.log"; fail "cmake --install --prefix /opt/flurvane"; }
outside=$(cd "$stage/opt" && find . -type f ! -path './opt/flurvane/*' | sort | tr '\n' ' ')
[ "$outside" = "./usr/libexec/xscreensaver/flurvane-xss ./usr/share/xscreensaver/config/flurvane-xss.xml " ] \
  || fail "files outside the prefix: $outside"
rm -rf "$stage/opt"
DESTDIR=$stage cmake --install "$build" --prefix /usr > "$stage.log" 2>&1 \
  || { cat "$stage.log"; rm -f "$stage.log"; fail "cmake --install"; }
rm -f "$stage.log"
for f in usr/share/man/man6/flurvane.6.gz usr/share/man/man6/flurvane-xss.6.gz \
         usr/share/applications/org.flurvane.Flurvane.desktop usr/share/applications/screensavers/flurvane.desktop \
         usr/share/metainfo/org.flurvane.Flurvane.metainfo.xml usr/share/icons/hicolor/32x32/apps/flurvane.png; do
  [ -f "$stage/$f" ] || fail "missing /$f"
done
# The settings description is made from the settings table: its sliders
# have the table's ranges and defaults (the unit tests check them against
# the options), and it is well-formed XML.
python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); \
  n = [e.get("id") for e in r.iter("number")]; b = [e.get("id") for e in r.iter("boolean")]; \
  sys.exit(0 if n == ["size", "explosion", "scatter", "quantity", "span"] and len(b) == 4 else 1)' \
  "$stage/usr/share/xscreensaver/config/flurvane-xss.xml" || fail "XML sliders and check boxes"
for f in usr/bin/flurvane usr/libexec/xscreensaver/flurvane-xss; do
  [ -x "$stage/$f" ] || fail "missing program /$f"
done
xml=$stage/usr/share/xscreensaver/config/flurvane-xss.xml
[ -f "$xml" ] || fail "missing /usr/share/xscreensaver/config/flurvane-xss.xml"
grep -q '<screensaver name="flurvane-xss"' "$xml" || fail "XML does not name flurvane-xss"
grep -q '<command arg="--root"/>' "$xml" || fail "XML has no --root command"
# (share/doc/flurvane; a build folder configured before that name keeps share/doc/Flurvane)
compgen -G "$stage/usr/share/doc/[Ff]lurvane/linux.md" > /dev/null || fail "missing /usr/share/doc/flurvane/linux.md"
# The installed entry program finds the installed flurvane's settings rule.
"$stage/usr/libexec/xscreensaver/flurvane-xss" --help | grep -q 'flurvane /c' || fail "--help"

# Where an installed flurvane keeps its settings (flurvane --help names the
# file): never beside itself, unless a Flurvane.ini that this user can save
# is already there. As root, and as an unprivileged user when run as root.
chmod 755 "$stage"
bin=$stage/usr/bin
settings_file() { "$@" --help | sed -n 's/^Settings file: //p'; }
expect_file() {  # WHO EXPECTED COMMAND...
  local who=$1 want=$2; shift 2
  local got; got=$(settings_file "$@")
  [ "$got" = "$want" ] || fail "$who: settings file $got, expected $want"
}
cfg=$stage/cfg
expect_file "$(id -un), no file beside it" "$cfg/flurvane/Flurvane.ini" env XDG_CONFIG_HOME="$cfg" "$bin/flurvane"
# A CMakeCache.txt above an installed copy that is not this project's build
# root (an empty one, another project's) does not move the settings.
: > "$stage/usr/CMakeCache.txt"
expect_file "empty CMakeCache.txt above" "$cfg/flurvane/Flurvane.ini" env XDG_CONFIG_HOME="$cfg" "$bin/flurvane"
echo "CMAKE_PROJECT_NAME:STATIC=Other" > "$stage/usr/CMakeCache.txt"
expect_file "another project's cache above" "$cfg/flurvane/Flurvane.ini" env XDG_CONFIG_HOME="$cfg" "$bin/flurvane"
rm "$stage/usr/CMakeCache.txt"
# HOME unset: the home folder from the password database, never beside the program.
home=$(getent passwd "$(id -u)" | cut -d: -f6)
if [ -n "$home" ]; then
  expect_file "HOME unset" "$home/.config/flurvane/Flurvane.ini" env -u HOME -u XDG_CONFIG_HOME "$bin/flurvane"
fi
: > "$bin/Flurvane.ini"
expect_file "$(id -un), portable copy" "$bin/Flurvane.ini" env XDG_CONFIG_HOME="$cfg" "$bin/flurvane"
# The build tree's own copy keeps its settings beside itself.
built=$(dirname "$(find "$build/hosts/linux" -maxdepth 1 -name flurvane -type f | head -1)")
expect_file "build tree" "$built/Flurvane.ini" env XDG_CONFIG_HOME="$cfg" "$built/flurvane"
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  as_nobody() { runuser -u nobody -- env XDG_CONFIG_HOME="$cfg" "$@"; }
  # A file root left beside the program, which nobody may not write: ignored.
  chmod 644 "$bin/Flurvane.ini"
  expect_file "nobody, root's file" "$cfg/flurvane/Flurvane.ini" as_nobody "$bin/flurvane"
  # nobody's own file in a folder nobody cannot add to: the save could not
  # replace it, so it is ignored too.
  chown nobody "$bin/Flurvane.ini"
  expect_file "nobody, closed folder" "$cfg/flurvane/Flurvane.ini" as_nobody "$bin/flurvane"
  chown nobody "$bin"
  expect_file "nobody, own portable copy" "$bin/Flurvane.ini" as_nobody "$bin/flurvane"
  rm "$bin/Flurvane.ini"
  expect_file "nobody, own folder without a file" "$cfg/flurvane/Flurvane.ini" as_nobody "$bin/flurvane"
fi
echo "PASS: install"
