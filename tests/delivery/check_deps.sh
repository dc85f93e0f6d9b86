#!/usr/bin/env bash
# scripts/deps.sh installs for building only what building needs: wine, the
# virtual X server, clang, the hosts' scanners and the locale data come with
# --test alone (the test commands), and --test asks for everything the build
# asks for too. Runs the script in its dry-run mode: nothing is installed.
set -u
deps="$1"
export QR_INSTALL_DRY_RUN=1
fail=0

build="$(bash "$deps" | awk '{ print $1 }')" || { echo "FAIL: deps.sh failed"; exit 1; }
tests="$(bash "$deps" --test | awk '{ print $1 }')" || { echo "FAIL: deps.sh --test failed"; exit 1; }
[ -n "$build" ] || { echo "FAIL: deps.sh lists no package"; exit 1; }

for tool in wine wine64 xvfb xauth libgl1-mesa-dri clang libclang-rt-dev llvm ardour qtractor locales; do
  if grep -qx "$tool" <<<"$build"; then
    echo "FAIL: building alone installs the test tool $tool"
    fail=1
  fi
  if ! grep -qx "$tool" <<<"$tests"; then
    echo "FAIL: deps.sh --test does not install $tool"
    fail=1
  fi
done
for package in $build; do
  if ! grep -qx "$package" <<<"$tests"; then
    echo "FAIL: deps.sh --test leaves out the build's $package"
    fail=1
  fi
done

bash "$deps" --tests >/dev/null 2>&1
status=$?
if [ $status -ne 2 ]; then
  echo "FAIL: a misspelt option gave exit code $status, not 2"
  fail=1
fi
exit $fail
