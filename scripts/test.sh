#!/usr/bin/env bash
# Builds everything and runs every test suite: the native tree's, then the
# Windows tree's under wine, then (when run without arguments) the sanitizer
# and fuzzing stage. Arguments go to both ctest runs (for example -L unit, or
# -L windows for the Windows set alone).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
winbuild="${WIN_BUILD_DIR:-$root/build-win}"
# The test tools (wine, Xvfb, clang, the hosts' scanners) are installed here,
# never by the build alone.
bash "$root/scripts/deps.sh" --test
# The project's own code builds without a warning: the test builds treat one
# as an error (the trees keep the setting; see QR_WERROR in CMakeLists.txt).
export QR_WERROR=ON
bash "$root/scripts/build.sh"

# One wineserver for the whole Windows run, stopped at the end whatever
# happens (wine-run.sh prepares the build's private prefix on first use).
"$winbuild/wine-run.sh" --start-server
trap '"$winbuild/wine-run.sh" --stop-server' EXIT

status=0
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" "$@") || status=1
(cd "$winbuild" && ctest --output-on-failure --parallel "$(nproc)" "$@") || status=1
"$winbuild/wine-run.sh" --stop-server
trap - EXIT

if [ $# -eq 0 ]; then
  bash "$root/scripts/test-sanitize.sh" || status=1
fi
exit $status
