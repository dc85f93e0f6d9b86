#!/bin/sh
# Qtractor's plug-in scanner reads "TYPE:path" lines on its input and
# answers one line per plug-in it found. Debian builds Qtractor without VST3
# support; then there is nothing to scan with, and the case is skipped.
set -u
bundle=$1 work=$2
scanner=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan 2>/dev/null | head -n 1)
if [ -z "$scanner" ]; then
  echo "qtractor_plugin_scan is not installed"
  exit 77
fi
if ! grep -q "VST3" "$scanner"; then
  echo "$scanner was built without VST3 support (it knows no VST3 type)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" || exit 1
echo "VST3:$bundle" | HOME="$work" QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" >"$work/scan.txt" 2>"$work/scan.err"
cat "$work/scan.txt" "$work/scan.err"
line=$(grep '^VST3|' "$work/scan.txt" | head -n 1)
[ -n "$line" ] || { echo "the scanner reported no VST3 plug-in"; exit 1; }
# TYPE|name|audio ins:outs|midi ins:outs|control ins:outs|...
fail=0
echo "$line" | grep -q '^VST3|Quorbel Rumbelo|2:2|0:0|' || { echo "unexpected name or ports: $line"; fail=1; }
echo "$line" | grep -q '|1[01]:4|' || { echo "unexpected parameter counts: $line"; fail=1; }
exit $fail
