#!/usr/bin/env bash
# Builds the Debian package build/package/flurvane_<version>_<arch>.deb from
# a Release build of the Linux programs (in build/package/build): the files of
# `cmake --install` under /usr (stripped), the copyright file and the
# compressed changelog, and dependencies computed from the shared libraries
# by dpkg-shlibdeps. Prints the package's path.
#
# More files join the package by joining the install rules (CMake); the
# control fields are below.
#
# `--arch arm64` cross-builds the package for 64-bit Arm (a Raspberry Pi)
# with the toolchain of the aarch64 preset, in build/package/build-arm64,
# runs the programs it must ask under qemu-aarch64, and takes the
# dependencies from the arm64 libraries (multiarch, scripts/setup.sh arm64).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
umask 022

native=$(dpkg --print-architecture)
arch=$native
case "${1:-}" in
  "") ;;
  --arch) arch=${2:?"package: --arch needs an architecture (arm64)"} ;;
  *) echo "usage: scripts/package.sh [--arch arm64]" >&2; exit 2 ;;
esac

scripts/setup.sh run >/dev/null
scripts/setup.sh package >/dev/null
# Its own build folder, configured for /usr, so that the paths built into
# the programs and their files are the package's.
run=()
cross=()
build=build/package/build
root_name=root
if [ "$arch" != "$native" ]; then
  [ "$arch" = arm64 ] || { echo "package: no cross build for $arch (only arm64)" >&2; exit 2; }
  scripts/setup.sh arm64 >/dev/null
  build=build/package/build-$arch
  root_name=root-$arch
  cross=(--toolchain "$PWD/cmake/toolchains/aarch64-linux-gnu.cmake")
  run=(qemu-aarch64 -L /)
fi
cmake --preset programs -B "$build" "${cross[@]}" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

version=$("${run[@]}" "$build"/hosts/linux/flurvane --version | awk '{ print $2 }')
changelog_version=$(dpkg-parsechangelog -l packaging/deb/changelog -S Version)
[ "$changelog_version" = "$version" ] || {
  echo "package: packaging/deb/changelog is for $changelog_version, the program is $version" >&2
  exit 1
}

out=build/package
root=$out/$root_name
rm -rf "$root"
mkdir -p "$root"
DESTDIR=$PWD/$root cmake --install "$build" >/dev/null
doc=$root/usr/share/doc/flurvane
install -d "$doc"
install -m 644 packaging/deb/copyright "$doc/copyright"
gzip -9n < packaging/deb/changelog > "$doc/changelog.gz"
# Markdown documentation is compressed, as Debian's policy wants for
# documentation files over 4 kB.
find "$doc" -name '*.md' -size +4k -exec gzip -9n {} +

# Dependencies from the programs' shared libraries. dpkg-shlibdeps wants a
# source package's debian/control; a minimal one serves.
shlib=$(mktemp -d)
trap 'rm -rf "$shlib"' EXIT
mkdir -p "$shlib/debian"
printf 'Source: flurvane\n\nPackage: flurvane\nArchitecture: any\n' > "$shlib/debian/control"
programs=()
while IFS= read -r -d '' f; do
  if head -c 4 "$f" | grep -q 'ELF'; then programs+=("-e$PWD/$f"); fi
done < <(find "$root" -type f -perm -u+x -print0)
# For another architecture dpkg-architecture tells dpkg-shlibdeps which
# libraries (and which objdump) to read.
depends=$(cd "$shlib" && dpkg-architecture -a "$arch" -c dpkg-shlibdeps -O "${programs[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
# Files under /etc are the administrator's once installed (the lock's PAM
# service): dpkg keeps their changes across upgrades.
if [ -d "$root/etc" ]; then
  (cd "$root" && find etc -type f | sed 's|^|/|' | sort) > "$root/DEBIAN/conffiles"
fi
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
{
  echo "Package: flurvane"
  echo "Version: $version"
  echo "Architecture: $arch"
  echo "Maintainer: The Flurvane developers <maintainers@flurvane.example.org>"
  echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
  echo "Depends: $depends"
  echo "Recommends: fonts-ipafont-gothic | fonts-japanese-gothic, qt6-wayland"
  # The Plasma wallpaper plugin (/usr/share/plasma/wallpapers and its QML
  # module in Qt's QML folder) is loaded only by plasmashell and the lock
  # screen's greeter, which bring Qt Quick and Plasma's own QML modules: no
  # dependency of its own, so a system without Plasma installs nothing more.
  echo "Suggests: xscreensaver, xsecurelock, swayidle, plasma-workspace"
  echo "Enhances: plasma-workspace, libkscreenlocker6"
  echo "Section: x11"
  echo "Priority: optional"
  echo "Homepage: https://flurvane.example.org/"
  echo "Description: $(cat packaging/deb/description.txt)"
} > "$root/DEBIAN/control"

deb=$out/flurvane_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
