#!/bin/sh
# plughost render through the VST3 bundle and through the CLAP module, same
# input and settings: the output files must be equal byte for byte, and so
# must the saved states.
set -u
plughost=$1 makeloop=$2 vst3=$3 clap=$4 work=$5
if [ -z "$clap" ] || [ ! -f "$clap" ]; then
  echo "no CLAP module at $clap"
  exit 1
fi
rm -rf "$work" && mkdir -p "$work" || exit 1
"$makeloop" "$work/in.wav" 2 >/dev/null || exit 1
fail=0
for settings in "" "--set mix=50 --set input=3 --set low=80" "--set bypass=1 --set output=-6" "--set improve=100 --set punch=90 --set character=70 --set definition=60"; do
  # shellcheck disable=SC2086
  "$plughost" render "$vst3" "$work/in.wav" "$work/vst3.wav" $settings --block 200 >/dev/null || { echo "vst3 render failed: $settings"; exit 1; }
  # shellcheck disable=SC2086
  "$plughost" render "$clap" "$work/in.wav" "$work/clap.wav" $settings --block 200 >/dev/null || { echo "clap render failed: $settings"; exit 1; }
  if cmp -s "$work/vst3.wav" "$work/clap.wav"; then
    echo "equal: [$settings]"
  else
    echo "DIFFERENT: [$settings]"
    fail=1
  fi
done
"$plughost" state save "$vst3" "$work/vst3.state" --set mix=33.3 >/dev/null || exit 1
"$plughost" state save "$clap" "$work/clap.state" --set mix=33.3 >/dev/null || exit 1
cmp "$work/vst3.state" "$work/clap.state" || fail=1
# A state saved by one module restores into the other.
"$plughost" state load "$vst3" "$work/clap.state" >"$work/vst3.values" || exit 1
"$plughost" state load "$clap" "$work/vst3.state" >"$work/clap.values" || exit 1
cmp "$work/vst3.values" "$work/clap.values" || fail=1
grep -q "^mix = 33.2999992371$" "$work/vst3.values" || { echo "mix not restored"; fail=1; }
exit $fail
