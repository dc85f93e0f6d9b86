#!/usr/bin/env bash
# The demo: synthesises an instrumental loop and renders it through the CLAP
# module with the command-line host, printing the meters it reported.
# Run after the build (scripts/build.sh); BUILD_DIR names another build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="$build/out"
demo="$root/demo-output"

for tool in "$out/make-demo-loop" "$out/plughost" "$out/Quorbel-Rumbelo.clap"; do
  if [ ! -e "$tool" ]; then
    echo "demo: $tool is missing; build first (scripts/build.sh)" >&2
    exit 1
  fi
done

mkdir -p "$demo"
"$out/make-demo-loop" "$demo/loop-in.wav"
"$out/plughost" render "$out/Quorbel-Rumbelo.clap" "$demo/loop-in.wav" "$demo/loop-out.wav"
echo "demo: input demo-output/loop-in.wav, output demo-output/loop-out.wav"
