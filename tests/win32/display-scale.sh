#!/usr/bin/env bash
# The editor's size at wine's dots-per-inch settings, with and without a
# host scale and DPF_SCALE_FACTOR, through plughost as a host opens it:
#   display-scale.sh PREFIX PLUGHOST CLAP_MODULE VST3_BUNDLE
# Each case opens the editor in both modules and checks the size the host
# was told, the size it has and its window's, and the minimum (a resize to
# 10 x 10 gives it).
. "$(dirname "$0")/window-wine.sh"

prefix="$1"
plughost="$2"
modules=("$3" "$4")
failures=0

# A path as the Windows programs see it: drive Z:, backslashes.
zpath() { printf 'Z:%s' "${1//\//\\}"; }

# expect LOGPIXELS SIZE MINIMUM [plughost options...]
expect() {
  local pixels="$1" size="$2" minimum="$3"
  shift 3
  qr_log_pixels "$pixels"
  local module out
  for module in "${modules[@]}"; do
    out="$QR_WORK/out"
    qr_wine "$out.crlf" "$plughost" editor "$(zpath "$module")" --time 0 --resize 10x10 "$@"
    local status=$?
    tr -d '\r' <"$out.crlf" >"$out"
    tr -d '\r' <"$out.crlf.err" >"$out.err"
    local what="LogPixels $pixels, $(basename "$module") ${*:-(no options)}${DPF_SCALE_FACTOR:+, DPF_SCALE_FACTOR=$DPF_SCALE_FACTOR}"
    if [ $status -eq 0 ] &&
      grep -q "^editor (.*): announced $size," "$out" &&
      grep -q "^opened: size $size, window $size\$" "$out" &&
      grep -q "^resized: size $minimum, window $minimum\$" "$out" &&
      { ! grep -q "^rescaled:" "$out" || grep -q "^rescaled: size $size, window $size\$" "$out"; }; then
      echo "ok   $what: $size, at least $minimum"
    else
      echo "FAIL $what: expected $size, at least $minimum (exit status $status)"
      sed 's/^/     | /' "$out" "$out.err"
      failures=$((failures + 1))
    fi
  done
}

qr_window_begin "$prefix"

# The display's scale, in a process aware of it (wine starts them so).
expect 96 780x520 600x400
expect 120 975x650 750x500
expect 144 1170x780 900x600
expect 192 1560x1040 1200x800
# The host's scale is the scale, not a factor on the display's.
expect 144 1170x780 900x600 --scale 1.5
# DPF_SCALE_FACTOR before the display.
export DPF_SCALE_FACTOR=1.25
expect 144 975x650 750x500
unset DPF_SCALE_FACTOR
# Products truncated: in double, 780 x 1.15 is 896.99999999999989 and
# 400 x 1.15 is 459.99999999999994 (VST3's float 1.15 agrees).
expect 96 896x598 690x459 --scale 1.15
# A new host scale while open changes neither the size nor the minimum.
expect 96 1170x780 900x600 --scale 1.5 --rescale 2

# Leave the prefix as the window program expects it.
qr_log_pixels 96
if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
exit 0
