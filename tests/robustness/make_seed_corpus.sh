#!/bin/sh
# Writes the fuzz targets' seed corpus: states that plughost saves, and odd
# ones. Each input starts with four bytes that the targets read as the
# stream's delivery (read sizes, over-reporting), its ending (complete, an
# error or an early end), where that ending comes, and whether the instance
# is active before the load; the state's bytes follow.
# Usage: make_seed_corpus.sh PLUGHOST CLAP_MODULE OUT_DIR
set -eu
plughost=$1 clap=$2 out=$3
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# seed NAME HEADER_HEX FILE: the header bytes, then the file.
seed() {
  : >"$out/$1"
  hex=$2
  while [ -n "$hex" ]; do
    rest=${hex#??}
    # shellcheck disable=SC2059
    printf "\\$(printf '%03o' "0x${hex%"$rest"}")" >>"$out/$1"
    hex=$rest
  done
  cat "$3" >>"$out/$1"
}
# strings NAME HEADER_HEX STRING...: NUL-terminated strings, then 0xFE and a NUL.
strings() {
  name=$1 header=$2
  shift 2
  : >"$tmp/s"
  for s in "$@"; do printf '%s\000' "$s" >>"$tmp/s"; done
  printf '\376\000' >>"$tmp/s"
  seed "$name" "$header" "$tmp/s"
}

"$plughost" state save "$clap" "$tmp/default" >/dev/null
"$plughost" state save "$clap" "$tmp/mixed" --set mix=33.3 --set low=80 --set input=-7.25 >/dev/null
"$plughost" state save "$clap" "$tmp/bypass" --set bypass=1 --set output=-24 --set improve=100 >/dev/null
seed saved-default 00000000 "$tmp/default"
seed saved-mixed-reads-up-to-64 05000000 "$tmp/mixed"
seed saved-bypass-over-reported 87000000 "$tmp/bypass"
seed saved-default-1-byte-reads-error-half-way 08018000 "$tmp/default"
seed saved-default-active-ends-early 0302c001 "$tmp/default"

B=__dpf_parameters_begin__ E=__dpf_parameters_end__ P=__dpf_program__
strings program-2-low-80 00000001 $P 2 $B low 80 $E
strings program-9-mix 02000000 $P 9 $B mix 12.5 $E
strings custom-section 00000000 __dpf_state_begin__ low 5 __dpf_state_end__ $B low 70 $E
strings second-program-entry 00000000 $P 1 $P 3 $B low 80 $E
strings end-before-begin 00000000 $E $B low 80
strings non-numbers 04000000 $B input nan low inf punch 1e39 clean -1e400 mix 25 output abc bypass '' $E
strings outputs-and-unknown-keys 00000000 $B in_peak 5 nothing 1 low_gr 3 mix 50 $E
strings long-key 06000000 $B "$(head -c 700 /dev/zero | tr '\0' k)" 1 low 60 $E
printf '%s\000%s\000%s\000%s\000' $P 4 $B low >"$tmp/open"
seed no-terminator 00000000 "$tmp/open"
printf '\376\000' >"$tmp/term"
seed terminator-only 00000000 "$tmp/term"
: >"$tmp/empty"
seed empty 00000000 "$tmp/empty"
printf '\377\376\001low\000\000\000\376' >"$tmp/odd"
seed odd-bytes 01000000 "$tmp/odd"
