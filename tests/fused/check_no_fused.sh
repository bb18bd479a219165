#!/bin/sh
# Fails when any of the given object files holds a fused multiply-add: the
# core's bytes rest on every product being rounded before it is added, which
# -ffp-contract=off (cmake/FlurvaneFlags.cmake) asks of the compiler. arm64:
# fmadd, fmsub, fnmadd, fnmsub and the vector fmla, fmls; x86: the vfmadd,
# vfmsub, vfnmadd, vfnmsub families.
#   check_no_fused.sh OBJDUMP OBJECT...
objdump=$1; shift
[ $# -gt 0 ] || { echo "no objects given"; exit 2; }
status=0
for object in "$@"; do
  found=$("$objdump" -d --no-show-raw-insn "$object" |
    grep -E '[[:space:]](fn?madd|fn?msub|fmla|fmls|vfn?madd[0-9a-z]*|vfn?msub[0-9a-z]*)[[:space:]]' | head -3)
  if [ -n "$found" ]; then
    echo "fused multiply-add in $object:"
    echo "$found"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no fused multiply-add in $# objects"
exit $status
