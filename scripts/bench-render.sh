#!/usr/bin/env bash
# What a whole render costs beside the chain alone, on the same machine in
# the same run: plughost renders a 3-minute 44.1 kHz 24-bit stereo beat
# (made by make-demo-loop, the same bytes every time) through the CLAP
# module and the VST3 bundle in 256-frame blocks (the render's default),
# and bench_processing runs the chain at 44.1 kHz in 256-frame blocks
# (BM_BeatDefaults_44k1). The three alternate over several rounds, in an
# order that rotates, so that a shared, noisy machine weighs on all alike;
# the medians in ns per stereo frame and the ratios render / chain are
# printed. Then the peak resident memory of a 10-minute render through each
# module. A render's figures are the whole process's (loading the module,
# reading, processing, writing) over the file's frames: its processor time
# (user and system), which is what bench_processing's figure counts too, and
# its wall time, which a loaded machine stretches.
# A measurement, not a test: it fails only when a tool is missing or a
# render fails, never on a figure.
#
# Run after the build (scripts/build.sh). BUILD_DIR names another build
# folder, ROUNDS the number of rounds (default 7).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench-rounds.sh
source "$root/scripts/bench-rounds.sh"
build="${BUILD_DIR:-$root/build}"
rounds="${ROUNDS:-7}"
out="$build/out"
bench="$out/bench_processing"
plughost="$out/plughost"
clap="$out/Quorbel-Rumbelo.clap"
vst3="$out/Quorbel-Rumbelo.vst3"

for tool in "$bench" "$plughost" "$out/make-demo-loop"; do
  if [ ! -x "$tool" ]; then
    echo "bench-render: $tool is missing; build first (scripts/build.sh)" >&2
    exit 1
  fi
done
if [ ! -x /usr/bin/time ]; then
  bash "$root/scripts/install-missing.sh" time
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/bench-render.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$out/make-demo-loop" "$work/beat.wav" 180 --rate 44100 --bits 24 >/dev/null
frames=$((180 * 44100))

# One figure each, in ns per stereo frame; a render's is "cpu/wall".
measure() {
  case "$1" in
    chain)
      "$bench" --benchmark_filter='^BM_BeatDefaults_44k1$' --benchmark_min_time=0.5 2>/dev/null |
        sed -n 's/.*ns_per_frame=\([0-9.e+-]*\).*/\1/p'
      ;;
    clap | vst3)
      local module="$clap"
      [ "$1" = vst3 ] && module="$vst3"
      local start end cpu
      start="$(date +%s%N)"
      # The subshell's children's user and system time, to the millisecond.
      cpu="$( ("$plughost" render "$module" "$work/beat.wav" "$work/out-$1.wav" >/dev/null && times) | tail -n 1)"
      end="$(date +%s%N)"
      awk -v cpu="$cpu" -v ns="$((end - start))" -v n="$frames" 'BEGIN {
        split(cpu, t, " "); s = 0
        for (i = 1; i <= 2; i++) { split(t[i], ms, "m"); s += ms[1] * 60 + ms[2] }
        printf "%.2f/%.2f\n", s * 1e9 / n, ns / n }'
      ;;
  esac
}

declare -A figures=([chain]="" [clap]="" [vst3]="")
echo "bench-render: $rounds rounds of chain, clap and vst3 (3 min of 44.1 kHz 24-bit stereo, blocks of 256), order rotating; ns per frame, renders as processor/wall"
alternate_rounds "$rounds" chain clap vst3

chain="$(printf '%s' "${figures[chain]}" | median)"
echo "median ns per stereo frame:"
printf '  chain alone (bench_processing BM_BeatDefaults_44k1, processor time)  %7.2f\n' "$chain"
for name in clap vst3; do
  cpu="$(printf '%s' "${figures[$name]}" | cut -d/ -f1 | median)"
  wall="$(printf '%s' "${figures[$name]}" | cut -d/ -f2 | median)"
  awk -v cpu="$cpu" -v wall="$wall" -v c="$chain" -v n="$name" 'BEGIN {
    printf "  plughost render, %-4s, processor time  %7.2f  (%.2fx the chain)\n", n, cpu, cpu / c
    printf "  plughost render, %-4s, wall time       %7.2f  (%.2fx the chain, %.0fx real time)\n",
      n, wall, wall / c, 1e9 / 44100 / wall }'
done

# Peak resident memory of a 10-minute render.
"$out/make-demo-loop" "$work/long.wav" 600 --rate 44100 --bits 24 >/dev/null
rm -f "$work"/out-*.wav "$work/beat.wav"
echo "peak resident memory, 10 min of 44.1 kHz 24-bit stereo:"
for name in clap vst3; do
  module="$clap"
  [ "$name" = vst3 ] && module="$vst3"
  /usr/bin/time -f '%M' -o "$work/rss" "$plughost" render "$module" "$work/long.wav" "$work/long-out.wav" >/dev/null
  awk -v kb="$(cat "$work/rss")" -v n="$name" 'BEGIN { printf "  plughost render, %-4s  %6.1f MB\n", n, kb / 1024 }'
  rm -f "$work/long-out.wav"
done
