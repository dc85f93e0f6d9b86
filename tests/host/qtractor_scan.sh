#!/usr/bin/env bash
# Scans the built CLAP module with Qtractor's plug-in scanner, as Qtractor
# does: one request line "CLAP:<file>" on standard input; the scanner answers
# one line per plug-in:
#   CLAP|<name>|<audio ins>:<audio outs>|<midi ins>:<midi outs>|<control ins>:<control outs>|<flags>|<file>|<index>|<id>
# The line carries no vendor field, so the name, ports and parameter counts
# are what can be checked.
set -u
module="$1"
scanner="${QTRACTOR_PLUGIN_SCAN:-/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan}"
if [ ! -x "$scanner" ]; then
  echo "qtractor_plugin_scan not found at $scanner (install qtractor: scripts/deps.sh --test)"
  exit 77
fi
export QT_QPA_PLATFORM=offscreen
output="$(echo "CLAP:$module" | timeout 60 "$scanner" 2>&1)"
status=$?
echo "scanner output:"
echo "$output"
if [ $status -ne 0 ]; then
  echo "FAIL: the scanner exited with $status"
  exit 1
fi
line="$(printf '%s\n' "$output" | grep '^CLAP|' | head -n 1)"
if [ -z "$line" ]; then
  echo "FAIL: no CLAP line"
  exit 1
fi
IFS='|' read -r kind name audio midi controls flags file index id <<<"$line"
fail=0
check() {  # what, got, expected
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1 is \"$2\", expected \"$3\""
    fail=1
  fi
}
check "kind" "$kind" "CLAP"
check "name" "$name" "Quorbel Rumbelo"
check "audio ports (channels in:out)" "$audio" "2:2"
check "MIDI ports" "$midi" "0:0"
check "parameters (inputs:outputs)" "$controls" "10:4"
check "file" "$file" "$module"
check "index" "$index" "0"
if [ "$(printf '%s\n' "$output" | grep -c '^CLAP|')" -ne 1 ]; then
  echo "FAIL: expected exactly one plug-in"
  fail=1
fi
[ $fail -eq 0 ] && echo "OK: $name, audio $audio, MIDI $midi, parameters $controls, flags $flags"
exit $fail
