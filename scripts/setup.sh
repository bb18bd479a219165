#!/usr/bin/env bash
# Installs Debian packages from the lists in scripts/packages/: every list,
# or with an argument only the lists whose names start with it
# (`scripts/setup.sh run` installs run-*.txt, what scripts/run.sh needs;
# `scripts/setup.sh arm64` the arm64 cross build's arm64.txt).
# Asks apt-get only for the packages dpkg-query reports missing, so it is
# safe and quick to run again.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=${1:-}

lists=("$here"/packages/"$prefix"*.txt)
[ -e "${lists[0]}" ] || { echo "setup: no package lists scripts/packages/$prefix*.txt" >&2; exit 1; }
mapfile -t wanted < <(cat "${lists[@]}" | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  sudo_cmd="sudo"
fi

# Packages of another architecture (multiarch): i386 for 32-bit Wine, arm64
# for the arm64 cross build. Each is added once; apt-get update below then
# reads its package lists.
for arch in i386 arm64; do
  if printf '%s\n' "${wanted[@]}" | grep -q ":$arch\$"; then
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      $sudo_cmd dpkg --add-architecture "$arch"
    fi
  fi
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#wanted[@]} packages are installed"
  exit 0
fi
# apt-get's thousand lines go to a log; its tail is shown if it fails.
log_dir=$(cd "$here/.." && pwd)/out/logs
mkdir -p "$log_dir"
log=$log_dir/setup.log
echo "setup: installing ${#missing[@]} packages (apt-get's output: $log)"
if ! { $sudo_cmd apt-get update -qq &&
       DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
         --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "setup: apt-get failed; the whole output is in $log" >&2
  exit 1
fi
echo "setup: installed ${missing[*]}"
