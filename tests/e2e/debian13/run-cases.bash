#!/usr/bin/env bash
# Runs inside the Debian 13 root (scripts/test.d/debian13.sh starts it):
# every case tests/e2e/debian13/*.sh in name order, or the cases named as
# arguments (without .sh). A case passes with status 0, is skipped with 77
# and fails otherwise; every case runs, and the summary gives each one's
# time. Exits non-zero if any failed.
#
# Each case runs in a network namespace of its own, with no network: X
# servers' abstract sockets live in the network namespace, so an Xvfb or
# Xwayland here can neither take a display number that the host's own X
# servers hold nor have a client here reach one of those. A case whose
# first lines say "# needs: network" runs in the host's network.
set -uo pipefail
cd "$SRC"
here=$SRC/tests/e2e/debian13
if [ $# -gt 0 ]; then
  cases=(); for c in "$@"; do cases+=("$here/${c%.sh}.sh"); done
else
  cases=("$here"/*.sh)
fi
summary=() failed=0
for c in "${cases[@]}"; do
  name=$(basename "$c" .sh)
  [ -f "$c" ] || { summary+=("$(printf '%-24s %5s  %s' "$name" - 'FAILED (no such case)')"); failed=1; continue; }
  echo "==> debian13 $name"
  t0=$SECONDS rc=0
  if head -n 12 "$c" | grep -q '^# needs: network'; then bash "$c" || rc=$?; else unshare --net bash "$c" || rc=$?; fi
  case $rc in 0) status=ok ;; 77) status=skipped ;; *) status="FAILED ($rc)"; failed=1 ;; esac
  summary+=("$(printf '%-24s %4ds  %s' "$name" $((SECONDS - t0)) "$status")")
done
echo "debian13 cases (Debian $(cat /etc/debian_version)):"
printf '  %s\n' "${summary[@]}"
exit $failed
