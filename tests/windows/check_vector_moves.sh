#!/usr/bin/env bash
# GCC for Windows cannot align the stack to 32 bytes, so a Windows binary
# must hold no aligned move of a 256-bit register: a spill with one faults.
#
#   check_vector_moves.sh OBJDUMP FILE...
set -euo pipefail
objdump=$1
shift
fail=0
for file in "$@"; do
  found="$("$objdump" -d "$file" | grep -E 'vmov(aps|apd|dqa|dqa32|dqa64|ntps|ntpd|ntdq)[[:space:]].*%ymm' || true)"
  if [ -n "$found" ]; then
    echo "aligned 256-bit moves in $file:"
    printf '%s\n' "$found" | head -20
    fail=1
  else
    echo "no aligned 256-bit moves in $(basename "$file") ($("$objdump" -d "$file" | grep -c '%ymm' || true) instructions on 256-bit registers)"
  fi
done
exit $fail
