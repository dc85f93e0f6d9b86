#!/usr/bin/env bash
# Builds everything and runs every test suite, then the sanitizer stage.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
# The whole run (no arguments) goes on with the sanitizer and fuzzing stage.
if [ $# -eq 0 ]; then
  bash "$root/scripts/test-sanitize.sh"
fi
