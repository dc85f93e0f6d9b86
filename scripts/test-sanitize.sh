#!/usr/bin/env bash
# The sanitizer stage of the test command. First the whole tree, built with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer (the modules
# instrumented too): its unit, module and abuse suites, the command-line
# table (plughost and editor-shot fed bad arguments), each fuzz target's
# seed corpus and a bounded fuzz run of each (QR_FUZZ_SECONDS, default 60),
# and the concurrency tests.
# Then a ThreadSanitizer build of the concurrency tests. The builds go to
# ${BUILD_DIR:-build}-sanitize (or $SANITIZE_BUILD_DIR) and the same with
# -thread; extra arguments go to the first ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANITIZE_BUILD_DIR:-${BUILD_DIR:-$root/build}-sanitize}"
bash "$root/scripts/deps.sh" --test

# Optimised a little and with line tables only: quick to build, and reports
# still name files and lines. Warnings in the project's own code are errors.
configure() {
  cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQR_WERROR=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    -DQR_SANITIZE="$2" -DQR_FUZZ_SECONDS="${QR_FUZZ_SECONDS:-60}" >/dev/null
}

configure "$build" address,undefined
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" -L 'unit|module|cli|abuse|concurrency|fuzz' "$@")
for log in "$build"/tests/robustness/fuzz-*/last-run.log; do
  [ -f "$log" ] && echo "$(basename "$(dirname "$log")"): $(grep -h 'stat::number_of_executed_units' "$log")"
done

if [ -n "${QR_SKIP_THREAD_SANITIZER:-}" ]; then
  exit 0
fi
configure "$build-thread" thread
cmake --build "$build-thread" --parallel "$(nproc)" --target test_concurrency
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
(cd "$build-thread" && ctest --output-on-failure -L concurrency)
