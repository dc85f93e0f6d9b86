#!/bin/sh
# Ardour's VST3 scanner loads the bundle as Ardour does and writes what it
# found into its cache file; check the plug-in's entry there.
set -u
bundle=$1 work=$2
scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n 1)
if [ -z "$scanner" ]; then
  echo "ardour-vst3-scanner is not installed"
  exit 77
fi
libdir=$(dirname "$scanner")
rm -rf "$work" && mkdir -p "$work" || exit 1
# The scanner keeps its cache under $HOME; give it a home of its own.
HOME="$work" XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  "$scanner" -v -f "$bundle" >"$work/scan.log" 2>&1
rc=$?
cat "$work/scan.log"
[ $rc -eq 0 ] || { echo "scanner exit code $rc"; exit 1; }
cache=$(find "$work" -name '*.v3i' | head -n 1)
[ -n "$cache" ] || { echo "no cache file written"; exit 1; }
fail=0
expect() {
  grep -q -- "$1" "$cache" || { echo "missing in the cache: $1"; fail=1; }
}
expect 'uid="2046504473616C63316272516C627251"'
expect 'name="Quorbel Rumbelo"'
expect 'vendor="Quorbel"'
expect 'category="Fx|Dynamics|EQ"'
expect 'version="0.1.2"'
expect 'sdk-version="VST 3.7.4"'
expect 'n_inputs="2"'
expect 'n_outputs="2"'
expect 'n_aux_inputs="0"'
expect 'n_midi_inputs="0"'
grep -q "Class count: 2" "$work/scan.log" || { echo "class count not 2"; fail=1; }
# One plug-in only: the controller class is not offered as an effect.
[ "$(grep -c '<VST3Info ' "$cache")" -eq 1 ] || { echo "expected exactly one plug-in"; fail=1; }
exit $fail
