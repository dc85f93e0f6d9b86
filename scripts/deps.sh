#!/usr/bin/env bash
# Installs the Debian packages that building needs, when missing:
#   bash scripts/deps.sh          what the build needs (scripts/build.sh)
#   bash scripts/deps.sh --test   that and what only the tests need
#                                 (scripts/test.sh, scripts/test-sanitize.sh)
# so a user who only builds never gets wine, clang or a DAW installed.
# QR_INSTALL_DRY_RUN=1 installs nothing and lists the packages it would ask
# for (see scripts/install-missing.sh).
set -euo pipefail

with_tests=0
case "${1:-}" in
  "") ;;
  --test) with_tests=1 ;;
  *)
    echo "deps: unknown argument \"$1\" (none builds, --test adds the test tools)" >&2
    exit 2
    ;;
esac

build_packages=(
  build-essential cmake pkg-config
  # Every build also builds the test programs and the benchmarks: CMake
  # needs GoogleTest and Google Benchmark to configure, and the Windows tree
  # compiles GoogleTest from Debian's sources.
  libgtest-dev googletest libbenchmark-dev
  # The editor's font and the headers that read it and write pictures.
  libstb-dev fonts-dejavu-core
  # The Windows build: the cross compiler (posix threads) and its pkg-config.
  g++-mingw-w64-x86-64-posix mingw-w64-tools
)

test_packages=(
  # The Windows programs run under wine, with a virtual X server and Mesa
  # for the editor's window.
  wine wine64 xvfb xauth libgl1-mesa-dri
  # The sanitizer and fuzzing stage.
  clang libclang-rt-dev llvm
  # Hosts whose plug-in scanners load the modules.
  qtractor ardour
  # The de_DE locale below.
  locales
)

packages=("${build_packages[@]}")
if [ $with_tests -eq 1 ]; then
  packages+=("${test_packages[@]}")
fi
bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"

if [ $with_tests -eq 0 ] || [ -n "${QR_INSTALL_DRY_RUN:-}" ]; then
  exit 0
fi

# A locale with a decimal comma, for the tests that prove saved state and
# value texts ignore the user's regional settings.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "warning: could not create de_DE.UTF-8"
fi
