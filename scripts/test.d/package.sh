#!/usr/bin/env bash
# The Debian package: builds it with scripts/package.sh, has lintian check it
# (no errors), validates its desktop entries and AppStream file, installs it
# with dpkg, checks that the man pages, `flurvane --help` and the
# XScreenSaver files are in place and that xscreensaver-settings, run by an
# unprivileged user, shows Flurvane's settings and writes them back as
# options, then purges it and checks that nothing is left behind.
#
# Installs into this system, so it needs root; it refuses to replace a
# flurvane package it did not install.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
fail() { echo "package: FAIL: $*" >&2; exit 1; }
note() { echo "package: $*"; }

if [ "$(id -u)" -ne 0 ]; then
  note "not root: the package is built and checked with lintian only"
  as_root=0
else
  as_root=1
fi
if dpkg-query -W -f='${Status}' flurvane 2>/dev/null | grep -q "install ok installed"; then
  fail "a flurvane package is installed already; remove it first (dpkg --purge flurvane)"
fi

deb=$(scripts/package.sh | tail -1)
[ -f "$deb" ] || fail "scripts/package.sh gave no package"
case $(basename "$deb") in flurvane_*_"$(dpkg --print-architecture)".deb) ;; *) fail "package name $deb" ;; esac
note "built $deb ($(du -k "$deb" | cut -f1) kB)"

work=$(mktemp -d "${TMPDIR:-/tmp}/flurvane-package.XXXXXX")
xvfb_pid= settings_pid=
cleanup() {
  [ -z "$settings_pid" ] || kill "$settings_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# lintian: no errors; the warnings and notes are printed.
lintian --pedantic -I "$deb" > "$work/lintian.txt" 2>&1 || true
grep -v '^running with root privileges' "$work/lintian.txt" | sed 's/^/  lintian: /' || true
! grep -q '^E: ' "$work/lintian.txt" || fail "lintian reports errors"

dpkg-deb -x "$deb" "$work/x"
desktop-file-validate "$work/x/usr/share/applications/org.flurvane.Flurvane.desktop" \
  "$work/x/usr/share/applications/screensavers/flurvane.desktop" || fail "desktop-file-validate"
grep -qx 'NoDisplay=true' "$work/x/usr/share/applications/screensavers/flurvane.desktop" \
  || fail "the screensavers entry is not NoDisplay=true"
appstreamcli validate --no-net "$work/x/usr/share/metainfo/org.flurvane.Flurvane.metainfo.xml" \
  || fail "appstreamcli validate"
for f in usr/bin/flurvane usr/libexec/flurvane/flurvane-settings usr/libexec/xscreensaver/flurvane-xss; do
  file "$work/x/$f" | grep -q ', stripped' || fail "/$f is not stripped"
done
# The GNOME Shell extension, in the folder its uuid names, with no GNOME
# dependency; the tests' own aid extension stays out.
ext=$work/x/usr/share/gnome-shell/extensions/flurvane@flurvane.org
for f in metadata.json extension.js prefs.js; do [ -f "$ext/$f" ] || fail "the GNOME extension lacks $f"; done
python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["uuid"] == "flurvane@flurvane.org"' "$ext/metadata.json" ||
  fail "the GNOME extension's metadata.json names another uuid"
[ -z "$(find "$work/x" -name 'flurvane-test@*')" ] || fail "the package holds the tests' aid extension"
! dpkg-deb -f "$deb" Depends | grep -q gnome || fail "the package depends on GNOME"
[ "$(dpkg-deb -f "$deb" Section)" = x11 ] || fail "section is not x11"
dpkg-deb -f "$deb" Depends | grep -q 'libx11-6' || fail "no shared-library dependencies"
# The Plasma wallpaper plugin, when this machine builds it (Qt 6 Quick): the
# package and its QML module in Qt's folder for the architecture, the module
# stripped and not executable, and no dependency of its own.
if [ -f /usr/lib/"$(dpkg-architecture -qDEB_HOST_MULTIARCH)"/cmake/Qt6Quick/Qt6QuickConfig.cmake ]; then
  wallpaper=$work/x/usr/share/plasma/wallpapers/org.flurvane.wallpaper
  module=$work/x/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/qml/org/flurvane/plasma
  for f in "$wallpaper"/metadata.json "$wallpaper"/contents/ui/main.qml "$wallpaper"/contents/ui/config.qml \
           "$wallpaper"/contents/config/main.xml "$module"/qmldir "$module"/libflurvaneplasmaplugin.so; do
    [ -f "$f" ] || fail "the Plasma wallpaper's ${f#"$work"/x} is missing"
  done
  python3 -c 'import json,sys; m=json.load(open(sys.argv[1])); assert m["KPackageStructure"]=="Plasma/Wallpaper" and m["KPlugin"]["Id"]=="org.flurvane.wallpaper"' \
    "$wallpaper"/metadata.json || fail "the wallpaper's metadata.json"
  file "$module"/libflurvaneplasmaplugin.so | grep -q ', stripped' || fail "the wallpaper's module is not stripped"
  [ "$(stat -c %a "$module"/libflurvaneplasmaplugin.so)" = 644 ] || fail "the wallpaper's module is executable"
  ! dpkg-deb -f "$deb" Depends | grep -qE 'libqt6(quick|qml)' || fail "the wallpaper's Qt Quick became a dependency"
  dpkg-deb -f "$deb" Enhances | grep -q 'plasma-workspace' || fail "no Enhances: plasma-workspace"
  note "the Plasma wallpaper plugin is in the package"
fi

# A per-user install: with FLURVANE_XSS_UNDER_PREFIX every file, the
# XScreenSaver pair too, lands under the prefix, and the screensavers entry
# names the program there. The same build, configured back afterwards.
stage=$work/stage
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/package/build/CMakeCache.txt)
cmake -S . -B build/package/build -DCMAKE_INSTALL_PREFIX=/home/u/.local -DFLURVANE_XSS_UNDER_PREFIX=ON > /dev/null
cmake --build build/package/build > /dev/null
DESTDIR=$stage cmake --install build/package/build > /dev/null
cmake -S . -B build/package/build -DCMAKE_INSTALL_PREFIX="$prefix" -DFLURVANE_XSS_UNDER_PREFIX=OFF > /dev/null
cmake --build build/package/build > /dev/null
outside=$(cd "$stage" && find . -type f ! -path './home/u/.local/*')
[ -z "$outside" ] || fail "per-user install wrote outside the prefix: $outside"
for f in bin/flurvane libexec/flurvane/flurvane-settings libexec/xscreensaver/flurvane-xss share/xscreensaver/config/flurvane-xss.xml \
         share/man/man6/flurvane.6.gz share/applications/screensavers/flurvane.desktop; do
  [ -f "$stage/home/u/.local/$f" ] || fail "per-user install lacks $f"
done
grep -qx 'Exec=/home/u/.local/libexec/xscreensaver/flurvane-xss --root' \
  "$stage/home/u/.local/share/applications/screensavers/flurvane.desktop" || fail "per-user screensavers entry"
file "$stage/home/u/.local/bin/flurvane" | grep -q ', stripped' || fail "per-user install is not stripped"

[ $as_root -eq 1 ] || exit 0

# Everything under /usr and /etc before the install, to compare after the
# purge (caches that triggers rebuild are left out).
snapshot() {
  find /usr /etc -xdev \( -name icon-theme.cache -o -name mimeinfo.cache -o -path /etc/ld.so.cache \) -prune \
    -o -print 2>/dev/null | sort
}
snapshot > "$work/before.txt"

dpkg -i "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
for page in flurvane flurvane-xss; do
  [ "$(man -w "$page")" = "/usr/share/man/man6/$page.6.gz" ] || fail "man -w $page: $(man -w "$page" 2>&1)"
done
flurvane --help | grep -q '/p WINDOW' || fail "flurvane --help"
[ "$(command -v flurvane)" = /usr/bin/flurvane ] || fail "flurvane is not /usr/bin/flurvane"
for f in /usr/libexec/flurvane/flurvane-settings /usr/libexec/xscreensaver/flurvane-xss /usr/share/xscreensaver/config/flurvane-xss.xml \
         /usr/share/applications/screensavers/flurvane.desktop /usr/share/doc/flurvane/copyright \
         /usr/share/doc/flurvane/changelog.gz /usr/share/icons/hicolor/32x32/apps/flurvane.png; do
  [ -f "$f" ] || fail "$f is missing after the install"
  dpkg -S "$f" > /dev/null || fail "$f does not belong to the package"
done

# xscreensaver-settings, as an unprivileged user (it refuses root), with
# Flurvane chosen and two settings changed in its programs line: its preview
# runs flurvane-xss with those options; its settings dialog for Flurvane
# (made from our XML) resets them to the defaults, and saving writes the
# line back with no option left, which flurvane-xss reads as the defaults.
if id nobody >/dev/null 2>&1 && command -v xscreensaver-settings >/dev/null && command -v Xvfb >/dev/null; then
  chmod 755 "$work"
  home=$work/home
  mkdir -p "$home"
  printf '%s\n' "mode:		one" "selected:	0" "splash:		False" \
    'programs:	"Flurvane" flurvane-xss --root --size 7 --no-random-size \n\' "" > "$home/.xscreensaver"
  chown -R nobody "$home"
  : > "$work/displayfd"
  # A fixed screen size gives xscreensaver-settings a fixed layout: the
  # clicks below land on its buttons.
  Xvfb -displayfd 3 -screen 0 1280x1100x24 -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$work/displayfd")"
  runuser -u nobody -- env HOME="$home" DISPLAY="$DISPLAY" xscreensaver-settings > "$work/settings.log" 2>&1 &
  settings_pid=$!
  preview=
  for _ in $(seq 100); do
    preview=$(pgrep -u nobody -f '^flurvane-xss --root --size 7 --no-random-size --window-id 0x' || true)
    [ -n "$preview" ] && break
    sleep 0.1
  done
  [ -n "$preview" ] || fail "xscreensaver-settings did not run the preview with the options: $(ps -u nobody -o args)"
  sleep 1
  xdotool key Escape  # "the daemon is not running: launch it?" - no
  sleep 0.5
  xdotool mousemove 982 630 click 1  # "Settings..."
  dialog=
  for _ in $(seq 50); do
    for w in $(xdotool search --name '^XScreenSaver: Flurvane Settings$' 2>/dev/null); do
      geometry=$(xwininfo -id "$w" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } /Map State/ { m = $3 } END { print w, h, m }')
      read -r width height state <<< "$geometry"
      [ "$state" = IsViewable ] && [ "$height" -gt 400 ] && [ "$width" -lt 800 ] && dialog=$w
    done
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || fail "xscreensaver-settings showed no settings dialog for Flurvane"
  # Save and Cancel stay on a 1280x800 screen under a title bar.
  [ "$height" -le 768 ] || fail "the settings dialog is $height pixels tall, more than a 1280x800 screen holds"
  xdotool windowmove "$dialog" 0 0
  sleep 0.5
  import -window "$dialog" "$work/dialog.png" 2>/dev/null || true
  # The buttons stand at the right: "Reset to Defaults" beside "Cancel".
  xdotool mousemove --window "$dialog" $((width - 270)) $((height - 20)) click 1  # "Reset to Defaults"
  sleep 0.3
  xdotool mousemove --window "$dialog" $((width - 44)) $((height - 20)) click 1  # "Save"
  line=
  for _ in $(seq 50); do
    line=$(grep -o '"Flurvane"[^\\]*' "$home/.xscreensaver" | head -1 || true)
    case $line in *--size*) ;; *) [ -n "$line" ] && break ;; esac
    sleep 0.1
  done
  command=$(printf '%s\n' "$line" | sed -e 's/^"Flurvane"[[:space:]]*//' -e 's/[[:space:]]*$//')
  [ "$command" = "flurvane-xss --root" ] || fail "after Reset to Defaults and Save the programs line is '$line'"
  # shellcheck disable=SC2086
  defaults=$(/usr/libexec/xscreensaver/$command --show-settings)
  printf '%s\n' "$defaults" | grep -qx 'size 3' && printf '%s\n' "$defaults" | grep -qx 'random-size 1' \
    || fail "the saved line does not give the defaults: $defaults"
  kill "$settings_pid" 2>/dev/null || true
  wait "$settings_pid" 2>/dev/null || true
  settings_pid=
  note "xscreensaver-settings ran the preview with the options and saved the defaults back"
else
  fail "xscreensaver-settings, Xvfb or the user nobody is missing (scripts/setup.sh package)"
fi

dpkg --purge flurvane > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
! dpkg-query -W -f='${Status}' flurvane 2>/dev/null | grep -q installed || fail "still installed after the purge"
snapshot > "$work/after.txt"
left=$(comm -13 "$work/before.txt" "$work/after.txt")
[ -z "$left" ] || fail "left behind after the purge: $left"
note "installed, checked and purged; nothing left behind"
