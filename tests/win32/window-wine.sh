# Sourced by the window tests: Windows programs that open windows, run under
# wine in a prefix of their own (never the shared one, whose wineserver
# other tests keep alive: its desktop would outlive our X server), on an
# Xvfb of their own. Every wine call has a timeout, and wine's output goes
# to files: its helper processes outlive it and would hold a pipe open.
#
#   qr_window_begin PREFIX        prefix made once, Xvfb started, DISPLAY set
#   qr_log_pixels N               the display's dots per inch (96 = 100 %)
#   qr_wine OUT PROGRAM ARGS...   runs PROGRAM, its stdout into OUT (stderr
#                                 into OUT.err); the program's exit status
#   qr_window_end                 (also on exit) wineserver and Xvfb stopped

set -u

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-prefix.sh"

# Windows that no window manager manages: with none running, wine would wait
# for one at every top-level window's end.
qr_unmanaged_windows() {
  timeout -k 10 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    >>"$WINEPREFIX.boot.log" 2>&1 </dev/null
}

qr_window_begin() {
  qr_wine_environment "$1"
  # The tests set the scale factor themselves where they want one.
  unset DPF_SCALE_FACTOR
  QR_WORK="$(mktemp -d "${TMPDIR:-/tmp}/qr-window.XXXXXX")"
  QR_XVFB_PID=""
  trap qr_window_end EXIT

  if ! qr_prepare_prefix qr_unmanaged_windows; then
    echo "window-wine: cannot make the wine prefix $WINEPREFIX (see $WINEPREFIX.boot.log)" >&2
    exit 1
  fi

  # A display number that is free: Xvfb picks it and tells it through a
  # descriptor once it accepts clients.
  local numberFile="$QR_WORK/display"
  : >"$numberFile"
  Xvfb -displayfd 3 -screen 0 2400x1800x24 -nolisten tcp -noreset \
    3>"$numberFile" >"$QR_WORK/xvfb.log" 2>&1 </dev/null &
  QR_XVFB_PID=$!
  local i
  for i in $(seq 200); do
    [ -s "$numberFile" ] && break
    if ! kill -0 "$QR_XVFB_PID" 2>/dev/null; then
      break
    fi
    sleep 0.05
  done
  if [ ! -s "$numberFile" ]; then
    echo "window-wine: Xvfb did not start" >&2
    cat "$QR_WORK/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$numberFile")"
}

qr_log_pixels() {
  local wanted="$1" current=""
  [ -f "$WINEPREFIX/.qr-logpixels" ] && current="$(cat "$WINEPREFIX/.qr-logpixels")"
  if [ "$current" != "$wanted" ]; then
    timeout -k 10 120 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$wanted" /f \
      >"$QR_WORK/reg.log" 2>&1 </dev/null || {
      echo "window-wine: cannot set LogPixels" >&2
      cat "$QR_WORK/reg.log" >&2
      exit 1
    }
    echo "$wanted" >"$WINEPREFIX/.qr-logpixels"
    # A running wineserver keeps the value it read.
    timeout -k 10 60 wineserver -k >/dev/null 2>&1 </dev/null
    timeout -k 10 60 wineserver -w >/dev/null 2>&1 </dev/null
  fi
  return 0
}

qr_wine() {
  local out="$1"
  shift
  timeout -k 10 "${QR_WINE_TIMEOUT:-300}" wine "$@" >"$out" 2>"$out.err" </dev/null
}

qr_window_end() {
  if [ -n "${WINEPREFIX:-}" ]; then
    timeout -k 10 60 wineserver -k >/dev/null 2>&1 </dev/null
    timeout -k 10 60 wineserver -w >/dev/null 2>&1 </dev/null
  fi
  if [ -n "${QR_XVFB_PID:-}" ]; then
    kill "$QR_XVFB_PID" 2>/dev/null
    wait "$QR_XVFB_PID" 2>/dev/null
    QR_XVFB_PID=""
  fi
  if [ -n "${QR_WORK:-}" ]; then
    rm -rf "$QR_WORK"
    QR_WORK=""
  fi
}
