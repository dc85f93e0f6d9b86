#!/usr/bin/env bash
# Builds everything, then runs the demo: a synthesised instrumental loop
# rendered through the CLAP module by the command-line host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
bash "$root/scripts/demo.sh"
