# Sourced by the scripts that run Windows programs under wine: the wine
# environment for a prefix of the project's own (never the home folder's
# default prefix), and that prefix made once.
#
#   qr_wine_environment PREFIX   exports WINEPREFIX and wine's quiet settings
#   qr_prepare_prefix [SETUP]    makes $WINEPREFIX once (wineboot takes 8 to
#                                25 s), running the function SETUP after
#                                wineboot; whichever caller comes first makes
#                                it, the others wait. False when it failed.

qr_wine_environment() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
}

qr_prepare_prefix() {
  [ -f "$WINEPREFIX/.qr-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.qr-ready" ]; then
      timeout -k 10 300 wineboot -i >"$WINEPREFIX.boot.log" 2>&1 </dev/null &&
        { [ -z "${1:-}" ] || "$1"; } &&
        timeout -k 10 120 wineserver -w >/dev/null 2>&1 </dev/null &&
        touch "$WINEPREFIX/.qr-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
  [ -f "$WINEPREFIX/.qr-ready" ]
}
