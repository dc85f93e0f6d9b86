#!/usr/bin/env bash
# Fuzzes each module's state load for longer than the test suite does:
# SECONDS per target (default 1800), both targets side by side, in the
# sanitizer build of scripts/test-sanitize.sh. New inputs collect in the
# build's fuzz-clap/ and fuzz-vst3/ folders; an input that breaks a target
# lands in their artifacts/ folders.
# Usage: bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANITIZE_BUILD_DIR:-${BUILD_DIR:-$root/build}-sanitize}"
seconds="${1:-1800}"
QR_FUZZ_SECONDS="$seconds" QR_SKIP_THREAD_SANITIZER=1 SANITIZE_BUILD_DIR="$build" \
  bash "$root/scripts/test-sanitize.sh" -R 'fuzz\..*\.run'
