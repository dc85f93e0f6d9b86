#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config locales
  libgtest-dev googletest libbenchmark-dev
  libstb-dev fonts-dejavu-core
  qtractor ardour
  # The Windows build: the cross compiler (posix threads) and its
  # pkg-config, and wine with a virtual X server and Mesa for the tests.
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 xvfb xauth libgl1-mesa-dri
  # The sanitizer and fuzzing stage.
  clang libclang-rt-dev llvm
)

bash "$(dirname "$0")/install-missing.sh" "${packages[@]}"

# A locale with a decimal comma, for the tests that prove saved state and
# value texts ignore the user's regional settings.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "warning: could not create de_DE.UTF-8"
fi
