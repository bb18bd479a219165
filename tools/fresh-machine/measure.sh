#!/usr/bin/env bash
# Measures the README's two commands on a fresh Debian 12: makes a minimal
# bookworm root with mmdebstrap, copies this tree into it, and runs
# scripts/run.sh, then (with --test) scripts/test.sh, each inside the root
# with chroot. For each it prints the wall time, the packages it installed
# and their installed size (dpkg's Installed-Size), and the download size.
#
# Usage (as root; needs mmdebstrap and network access to the Debian mirrors):
#   tools/fresh-machine/measure.sh [--test] [--cpus N] [--keep] [WORKDIR]
# --cpus N runs the commands on N processors (default 4), as a small machine.
# WORKDIR defaults to /tmp/flurvane-fresh; it is removed afterwards unless
# --keep is given.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
with_test=0 keep=0 cpus=4 work=/tmp/flurvane-fresh
while [ $# -gt 0 ]; do
  case $1 in
    --test) with_test=1 ;;
    --keep) keep=1 ;;
    --cpus) cpus=$2; shift ;;
    -*) echo "usage: $0 [--test] [--cpus N] [--keep] [WORKDIR]" >&2; exit 2 ;;
    *) work=$1 ;;
  esac
  shift
done
[ "$(id -u)" -eq 0 ] || { echo "measure: run as root (chroot, mounts)" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "measure: install mmdebstrap" >&2; exit 1; }

root=$work/root
mkdir -p "$work"
cleanup() {
  for m in dev/shm dev/pts dev sys proc; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
  done
  mountpoint -q "$root" 2>/dev/null && umount -l "$root"
  [ $keep -eq 1 ] || rm -rf "$work"
}
trap cleanup EXIT

mirror=http://deb.debian.org/debian
mmdebstrap --quiet --variant=minbase --include=ca-certificates bookworm "$root" \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
  "deb http://deb.debian.org/debian-security bookworm-security main"
# The root a mount point of its own, as a machine's / is: the Debian 13
# suite's private mount namespace needs one.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/src"
git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xf - -C "$root/src"

in_root() { taskset -c "0-$((cpus - 1))" chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
packages() { in_root dpkg-query -W -f '${Status}\n' | grep -c 'install ok installed'; }
kilobytes() { in_root dpkg-query -W -f '${Status}\t${Installed-Size}\n' | awk -F'\t' '/install ok installed/ { s += $2 } END { print s }'; }

measure() {
  local name=$1; shift
  local p0 k0 t0 status=0
  p0=$(packages); k0=$(kilobytes); t0=$(date +%s.%N)
  in_root bash -c "cd /src && $*" > "$work/$name.log" 2>&1 || status=$?
  local t1 p1 k1 got
  t1=$(date +%s.%N); p1=$(packages); k1=$(kilobytes)
  # apt keeps what it downloaded; the cache is emptied after each command.
  got=$(du -sm "$root/var/cache/apt/archives" | cut -f1)
  rm -f "$root"/var/cache/apt/archives/*.deb
  printf '%-8s status %d, %.0f s, %d packages installed, %.0f MB installed, %d MB downloaded\n' \
    "$name" "$status" "$(echo "$t1 - $t0" | bc)" $((p1 - p0)) "$(echo "($k1 - $k0) / 1024" | bc -l)" "$got"
  [ $status -eq 0 ] || tail -20 "$work/$name.log"
}

echo "fresh bookworm root: $(packages) packages, $(( $(kilobytes) / 1024 )) MB; $cpus processors"
measure run.sh scripts/run.sh
in_root du -sm /src/build | cut -f1 | sed 's/^/run.sh  build folder MB: /'
if [ $with_test -eq 1 ]; then
  measure test.sh scripts/test.sh
fi
echo "logs: $work/*.log"
