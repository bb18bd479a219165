#!/usr/bin/env bash
# The Debian 13 ("trixie") test bed: a Debian 13 root made with mmdebstrap
# (its package list: tests/e2e/debian13/packages.txt) in which the project
# builds with GCC 14 and Qt 6.8, the package built here on Debian 12
# installs with apt, and the saver runs under today's compositors. Every
# tests/e2e/debian13/*.sh runs inside it, in name order (see the README
# there for their environment).
#
# The root is kept in $FLURVANE_DEBIAN13_CACHE (default
# /var/cache/flurvane/debian13), one folder per hash of the package list: a
# second run reuses it, a changed list or a fresh machine makes it anew. A
# run never changes it: it runs on an overlay of its own (or, where the
# file system offers no overlay, on a copy), in a mount namespace of its
# own, with proc, dev, dev/pts, and tmpfs on dev/shm and tmp mounted there
# and unmounted when it ends, however it ends.
#
# usage: scripts/test.d/debian13.sh [CASE...]   (CASE: a name in
#   tests/e2e/debian13 without .sh; default every case)
#        scripts/test.d/debian13.sh --shell      (a root shell inside)
# Needs root (mounts, chroot); as any other user it says so and does nothing.
set -euo pipefail
tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$tree"
note() { echo "debian13: $*"; }
fail() { echo "debian13: FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  note "not root: the Debian 13 suite needs mounts and chroot; skipped"
  exit 0
fi

cache=${FLURVANE_DEBIAN13_CACHE:-/var/cache/flurvane/debian13}
list=tests/e2e/debian13/packages.txt
mirror=${FLURVANE_DEBIAN13_MIRROR:-}
if [ -z "$mirror" ]; then
  # The host's own Debian mirror (deb822 or one-line sources), which serves
  # trixie beside bookworm.
  mirror=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    sed -n -e 's/^URIs:[[:space:]]*//p' -e 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\{0,1\}\([^[:space:]]*\).*/\2/p' |
    grep -m1 '/debian/\{0,1\}$' || true)
  mirror=${mirror:-http://deb.debian.org/debian}
fi

# The whole run happens in a private mount namespace: whatever is mounted
# there goes when the last process in it ends, even if this script is
# killed before its trap runs.
if [ -z "${FLURVANE_DEBIAN13_NS:-}" ]; then
  command -v mmdebstrap >/dev/null || scripts/setup.sh debian13 >/dev/null
  command -v unshare >/dev/null || fail "unshare (util-linux) is missing"
  export FLURVANE_DEBIAN13_NS=1
  # A private namespace needs / to be a mount point, as on any machine (a
  # plain chroot folder is not one).
  unshare --mount --propagation private true 2>/dev/null ||
    fail "no private mount namespace can be made here (is / a mount point?)"
  exec unshare --mount --propagation private -- "$0" "$@"
fi

# The root: made once per package list, under an exclusive lock, into a
# temporary folder renamed into place when complete, so a run interrupted
# while making it leaves nothing that a later run would take as ready.
packages=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | grep -v '^$' | sort -u | paste -sd, -)
key=$(printf 'trixie %s\n' "$packages" | sha256sum | cut -c1-16)
root=$cache/$key
mkdir -p "$cache"
exec 9> "$cache/$key.lock"
if [ ! -e "$root/.complete" ]; then
  flock 9
  if [ ! -e "$root/.complete" ]; then
    note "making the Debian 13 root $root from $mirror"
    rm -rf "$root" "$root.tmp"
    t0=$SECONDS
    mmdebstrap --quiet --variant=apt --include="$packages" trixie "$root.tmp" "$mirror" ||
      { rm -rf "$root.tmp"; fail "mmdebstrap"; }
    touch "$root.tmp/.complete"
    mv "$root.tmp" "$root"
    note "root made in $((SECONDS - t0)) s ($(du -sh "$root" | cut -f1))"
  fi
fi
# Held shared while the run uses the root; older roots nobody holds go.
flock -s 9
for old in "$cache"/*.lock; do
  [ "$old" = "$cache/$key.lock" ] && continue
  (flock -n -x 8 && rm -rf "${old%.lock}" "${old%.lock}.tmp" "$old") 8> "$old" 2>/dev/null || true
done
note "root $root (Debian $(cat "$root/etc/debian_version"))"

# The package, built on this Debian 12 machine.
deb=
if [ "${1:-}" != --shell ]; then
  note "building the Debian 12 package"
  deb=$(scripts/package.sh | tail -1)
  [ -f "$deb" ] || fail "scripts/package.sh gave no package"
fi

# This run's view of the root: an overlay whose upper layer is thrown away
# (or kept in $FLURVANE_DEBIAN13_UPPER, for working on the cases: the
# build inside then is reused).
run=$(mktemp -d /var/tmp/flurvane-debian13.XXXXXX)
mnt=$run/root
upper=${FLURVANE_DEBIAN13_UPPER:-$run/upper}
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
mkdir -p "$upper" "$run/work" "$mnt"
if mount -t overlay overlay -o "lowerdir=$root,upperdir=$upper,workdir=$run/work" "$mnt" 2>/dev/null; then
  mounted+=("$mnt")
else
  note "no overlay file system here: running on a copy of the root"
  cp -a "$root/." "$mnt/"
fi
mount -t proc proc "$mnt/proc" && mounted+=("$mnt/proc")
mount --bind /dev "$mnt/dev" && mounted+=("$mnt/dev")
mount --bind /dev/pts "$mnt/dev/pts" && mounted+=("$mnt/dev/pts")
mount -t tmpfs -o mode=1777 tmpfs "$mnt/dev/shm" && mounted+=("$mnt/dev/shm")
mount -t tmpfs -o mode=1777 tmpfs "$mnt/tmp" && mounted+=("$mnt/tmp")
cp -L /etc/resolv.conf "$mnt/etc/resolv.conf" 2>/dev/null || true

# The tree as it stands: its tracked and new files, no build output (in a
# copy that is not a git work tree, every file but the build folders).
mkdir -p "$mnt/src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar -c --null -T - -f - | tar -x -C "$mnt/src" -f -
else
  tar -c --exclude=./build --exclude=./out --exclude=./.git -f - . | tar -x -C "$mnt/src" -f -
fi
[ -z "$deb" ] || cp "$deb" "$mnt/var/tmp/"

inside=(chroot "$mnt" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" JOBS="$(nproc)"
  DEB="${deb:+/var/tmp/$(basename "$deb")}" SRC=/src BUILD=/src/build/ci-gcc)
if [ "${1:-}" = --shell ]; then
  "${inside[@]}" bash -l
  exit
fi
"${inside[@]}" bash /src/tests/e2e/debian13/run-cases.bash "$@"
