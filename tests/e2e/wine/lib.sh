# Sourced by the Wine suites once $work (the work folder) is set: a fresh
# 64-bit prefix in it, quiet, without the Mono and Gecko installers, and the
# check helpers. finish prints the count and gives the suite's status.

export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

failures=0
checks=0
pass() { checks=$((checks + 1)); echo "  ok    $*"; }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); echo "  FAIL  $*"; }
check() {  # check NAME COMMAND...
  local name=$1; shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

finish() {
  echo "$((checks - failures)) of $checks checks passed"
  [ "$failures" -eq 0 ] || echo "work folder kept: $work" >&2
  [ "$failures" -eq 0 ]
}
