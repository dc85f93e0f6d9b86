#!/usr/bin/env bash
# Configures and builds everything: the native tree into build/ (or
# $BUILD_DIR) and the Windows tree, cross-compiled with mingw-w64, into
# build-win/ (or $WIN_BUILD_DIR). JOBS sets the number of parallel compile
# jobs (default: the processor count), for a machine that others share.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
winbuild="${WIN_BUILD_DIR:-$root/build-win}"
jobs="${JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "build: JOBS must be a whole number from 1 up, not \"$jobs\"" >&2
  exit 2
fi
bash "$root/scripts/deps.sh"

cmake -S "$root" -B "$winbuild" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$winbuild" --parallel "$jobs"

# The native tree also holds the tests that compare its modules with the
# Windows ones.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQR_WINDOWS_BUILD_DIR="$winbuild" >/dev/null
cmake --build "$build" --parallel "$jobs"
