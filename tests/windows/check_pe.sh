#!/usr/bin/env bash
# A Windows binary's import and export tables, read with the cross objdump:
# it may import only DLLs that every Windows has (the compiler runtime is
# linked in statically), and, given a list, export exactly those names.
#
#   check_pe.sh OBJDUMP FILE [EXPORT...]
set -euo pipefail
objdump=$1 file=$2
shift 2
if [ ! -f "$file" ]; then
  echo "missing: $file"
  exit 1
fi
dump="$("$objdump" -p "$file")"

system_dll='^(kernel32|user32|gdi32|opengl32|dwmapi|shell32|advapi32|ole32|shcore|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
fail=0
imports="$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)"
echo "imports of $(basename "$file"):" $imports
for dll in $imports; do
  if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dll"; then
    echo "imports a DLL that is not part of Windows: $dll"
    fail=1
  fi
done

if [ $# -gt 0 ]; then
  # The name table follows "[Ordinal/Name Pointer] Table".
  exports="$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)"
  expected="$(printf '%s\n' "$@" | sort)"
  echo "exports:" $exports
  if [ "$exports" != "$expected" ]; then
    echo "expected exactly:" $expected
    fail=1
  fi
fi
exit $fail
