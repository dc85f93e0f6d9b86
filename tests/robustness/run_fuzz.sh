#!/bin/sh
# One bounded libFuzzer run of a fuzz target: new inputs go to a folder in
# the build, the seed corpus in the tree is only read. It fails only when the
# target finds a crash, a sanitizer report or a broken check (the input is
# kept in the artifacts folder); how many inputs it tried decides nothing.
set -u
fuzzer=$1 seconds=$2 work=$3 seeds=$4
mkdir -p "$work/corpus" "$work/artifacts" || exit 1
"$fuzzer" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 -print_final_stats=1 \
  -dict="$(dirname "$0")/state.dict" -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" \
  >"$work/last-run.log" 2>&1
status=$?
cat "$work/last-run.log"
exit $status
