#!/usr/bin/env bash
# The package built on Debian 12 installs here with apt (its Qt 6
# dependencies resolve through Debian 13's t64 libraries) and its programs
# run; the later cases use the installed saver. libqt6core6 is a virtual
# package here, provided by libqt6core6t64.
# needs: network
set -euo pipefail
: "${DEB:?the package}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$DEB" >/dev/null
dpkg-query -W flurvane
dpkg-query -W -f='${Status}\n' libqt6core6t64 | grep -q 'install ok installed' ||
  { echo "FAIL: libqt6core6 does not resolve through libqt6core6t64" >&2; exit 1; }
flurvane --version
flurvane --help >/dev/null
/usr/libexec/xscreensaver/flurvane-xss --help >/dev/null 2>&1 || { rc=$?; [ $rc -le 2 ] || { echo "FAIL: flurvane-xss --help: $rc" >&2; exit 1; }; }
# Every shared library of both programs resolves.
! ldd /usr/bin/flurvane /usr/libexec/xscreensaver/flurvane-xss | grep 'not found'
man -w flurvane >/dev/null 2>&1 || [ -f /usr/share/man/man6/flurvane.6.gz ]
echo "PASS: the Debian 12 package on Debian $(cat /etc/debian_version)"
