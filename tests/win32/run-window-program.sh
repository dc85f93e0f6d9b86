#!/usr/bin/env bash
# Runs one Windows test program that opens windows, at 96 dots per inch:
#   run-window-program.sh PREFIX PROGRAM [ARGS...]
# and passes on its output and exit status.
. "$(dirname "$0")/window-wine.sh"

prefix="$1"
shift
qr_window_begin "$prefix"
qr_log_pixels 96
qr_wine "$QR_WORK/out" "$@"
status=$?
cat "$QR_WORK/out"
cat "$QR_WORK/out.err" >&2
exit $status
