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
    # A second try from nothing when the first fails: on a loaded machine
    # wineboot now and then stops half way ("could not load kernel32.dll").
    local attempt
    for attempt in 1 2; do
      [ -f "$WINEPREFIX/.qr-ready" ] && break
      if [ "$attempt" -gt 1 ]; then
        timeout -k 10 60 wineserver -k >/dev/null 2>&1 </dev/null
        timeout -k 10 60 wineserver -w >/dev/null 2>&1 </dev/null
        rm -rf "${WINEPREFIX:?}"
      fi
      timeout -k 10 300 wineboot -i >>"$WINEPREFIX.boot.log" 2>&1 </dev/null &&
        { [ -z "${1:-}" ] || "$1"; } &&
        timeout -k 10 120 wineserver -w >/dev/null 2>&1 </dev/null &&
        touch "$WINEPREFIX/.qr-ready"
    done
  ) 9>"$WINEPREFIX.lock"
  [ -f "$WINEPREFIX/.qr-ready" ]
}
