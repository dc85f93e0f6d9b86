#!/usr/bin/env bash
# The README's picture of the editor from the Windows CLAP module: plughost
# opens the editor under wine on an Xvfb of its own and writes the frame it
# presented (read back through OpenGL) to docs/editor-windows.png.
#   bash scripts/editor-windows-picture.sh [BUILD_WIN_DIR]
# Needs the Windows build (build-win/ by default).
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-win}" && pwd)"
. "$root/tests/win32/window-wine.sh"

zpath() { printf 'Z:%s' "${1//\//\\}"; }

qr_window_begin "$build/wineprefix-window"
qr_log_pixels 96
qr_wine "$QR_WORK/out" "$build/out/plughost.exe" editor "$(zpath "$build/out/Quorbel-Rumbelo.clap")" \
  --time 0 --png "$(zpath "$root/docs/editor-windows.png")"
status=$?
tr -d '\r' <"$QR_WORK/out"
tr -d '\r' <"$QR_WORK/out.err" >&2
exit $status
