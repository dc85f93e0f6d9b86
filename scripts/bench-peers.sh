#!/usr/bin/env bash
# The chain's speed beside two peer plug-ins on the same machine in the same
# run: bench_processing (BM_BeatDefaults, 256-frame blocks at 48 kHz) against
# lv2bench with 256-frame blocks on x42-darc (a stereo compressor) and
# x42-dpl (a stereo limiter). The three alternate over several rounds, in an
# order that rotates, so that a shared, noisy machine weighs on all alike;
# the medians and the ratio chain / (darc + dpl) are printed. A measurement,
# not a test: it fails only when a tool is missing, never on a figure.
#
# Run after the build (scripts/build.sh). BUILD_DIR names another build
# folder, ROUNDS the number of rounds (default 9).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench-rounds.sh
source "$root/scripts/bench-rounds.sh"
build="${BUILD_DIR:-$root/build}"
rounds="${ROUNDS:-9}"
bench="$build/out/bench_processing"
frames=1048576  # per lv2bench run, about 22 s of audio at 48 kHz

if [ ! -x "$bench" ]; then
  echo "bench-peers: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi

bash "$root/scripts/install-missing.sh" x42-plugins lilv-utils

plugins="$(lv2ls)"
darc="$(grep -m1 '/darc#stereo$' <<<"$plugins" || true)"
dpl="$(grep -m1 '/dpl#stereo$' <<<"$plugins" || true)"
if [ -z "$darc" ] || [ -z "$dpl" ]; then
  echo "bench-peers: lv2ls lists no stereo x42-darc or x42-dpl" >&2
  exit 1
fi

# One figure each, in ns per stereo frame.
measure() {
  case "$1" in
    chain)
      "$bench" --benchmark_filter='^BM_BeatDefaults$' --benchmark_min_time=0.5 2>/dev/null |
        sed -n 's/.*ns_per_frame=\([0-9.e+-]*\).*/\1/p'
      ;;
    darc | dpl)
      local uri="$darc"
      [ "$1" = dpl ] && uri="$dpl"
      lv2bench -b 256 -n "$frames" "$uri" | awk -v n="$frames" 'NF >= 2 { printf "%.4f\n", $1 / n * 1e9 }'
      ;;
  esac
}

declare -A figures=([chain]="" [darc]="" [dpl]="")
echo "bench-peers: $rounds rounds of chain, darc and dpl, order rotating"
alternate_rounds "$rounds" chain darc dpl

chain="$(printf '%s' "${figures[chain]}" | median)"
darcMedian="$(printf '%s' "${figures[darc]}" | median)"
dplMedian="$(printf '%s' "${figures[dpl]}" | median)"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
printf 'median ns per stereo frame: chain %.2f, x42-darc %.2f, x42-dpl %.2f\n' "$chain" "$darcMedian" "$dplMedian"
awk -v c="$chain" -v a="$darcMedian" -v b="$dplMedian" \
  'BEGIN { printf "chain / (darc + dpl) = %.2f\n", c / (a + b) }'
