#!/usr/bin/env bash
# Runs present_check under a private Xvfb, with MIT-SHM (shm) or without (plain).
source "$(dirname "$0")/lib.sh"
if [ "${1:?shm|plain}" = plain ]; then start_xvfb 640x480 -extension MIT-SHM; else start_xvfb 640x480; fi
out=$("$PRESENT_CHECK") || { echo "$out"; fail "present check"; }
echo "$out"
case $1:$out in
  shm:*"shared memory: yes"*|plain:*"shared memory: no"*) ;;
  *) fail "wrong image kind for $1" ;;
esac
