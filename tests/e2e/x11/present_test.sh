#!/usr/bin/env bash
# Runs present_check under a private Xvfb: with MIT-SHM (shm), without it
# (plain), or on a 16-bit screen whose pixels need converting (depth16).
source "$(dirname "$0")/lib.sh"
case ${1:?shm|plain|depth16} in
  shm) start_xvfb 640x480; want="shared memory: yes" ;;
  plain) start_xvfb 640x480 -extension MIT-SHM; want="shared memory: no" ;;
  depth16) start_xvfb 640x480x16; want="depth 16" ;;
  *) fail "unknown variant $1" ;;
esac
out=$("$PRESENT_CHECK") || { echo "$out"; fail "present check"; }
echo "$out"
case $out in *"$want"*) ;; *) fail "expected '$want'" ;; esac
