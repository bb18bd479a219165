#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs every
# test: the core and hosts with GCC and with clang (warnings as errors), the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then each extra suite in
# scripts/test.d/ (cross builds, Wine, fuzzers). Prints how long each step took
# and exits non-zero if any step failed.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

usage() {
  cat <<'TEXT'
usage: scripts/test.sh [--help]

Installs what is missing (every list in scripts/packages/), then builds and
runs every test: GCC and clang with warnings as errors, AddressSanitizer +
UndefinedBehaviorSanitizer, then each suite in scripts/test.d/. Prints how
long each step took; exits non-zero if any step failed.

Beyond Debian packages, it changes the machine (as root) in these ways:
  - adds the package architectures i386 (32-bit Wine) and arm64 (the arm64
    cross build).  Undo: remove those packages, then
    dpkg --remove-architecture i386; dpkg --remove-architecture arm64
  - makes the system user flurvane-test, as whom compositors and programs
    under test run (they refuse root); the xsecurelock case sets a random
    password for it while it runs and locks the password again after.
    Undo: userdel flurvane-test
  - keeps the Debian 13 test root, about 2.7 GB, in /var/cache/flurvane
    (made once, reused by later runs).  Undo: rm -rf /var/cache/flurvane
  - installs the flurvane .deb it builds, checks it, and purges it again
    (it refuses to start if a flurvane package is installed already).
  - writes only into this tree otherwise: build/, out/ (logs, frames).
TEXT
}
case "${1:-}" in
  --help | -h) usage; exit 0 ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac
jobs=$(nproc)
# End-to-end tests start their own X servers; a few at a time keeps them calm.
test_jobs=$(( jobs < 6 ? jobs : 6 ))
summary=()
failed=0
step() {
  local name=$1; shift
  local t0=$SECONDS status=ok
  echo "==> $name"
  if ! "$@"; then status=FAILED; failed=1; fi
  summary+=("$(printf '%-32s %6ds  %s' "$name" $((SECONDS - t0)) "$status")")
}
preset() {
  local p=$1; shift
  cmake --preset "$p" >/dev/null &&
  cmake --build --preset "$p" -j "$jobs" &&
  ctest --preset "$p" -j "$test_jobs" "$@"
}

step "install packages" scripts/setup.sh
[ $failed -eq 0 ] || { printf '%s\n' "${summary[@]}"; exit 1; }
step "gcc (warnings as errors)" preset ci-gcc
step "clang (warnings as errors)" preset ci-clang -LE slow
step "address+undefined sanitizers" preset asan -LE slow
for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  step "$(basename "$extra" .sh)" bash "$extra"
done

echo
echo "Step timings:"
printf '  %s\n' "${summary[@]}"
exit $failed
