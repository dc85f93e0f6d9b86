#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet (as
# root, or through sudo). With QR_INSTALL_DRY_RUN=1 it installs nothing and
# prints each named package, one a line, followed by "installed" or
# "missing".
set -euo pipefail

missing=()
for p in "$@"; do
  status="installed"
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    status="missing"
    missing+=("$p")
  fi
  if [ -n "${QR_INSTALL_DRY_RUN:-}" ]; then
    echo "$p $status"
  fi
done

if [ -n "${QR_INSTALL_DRY_RUN:-}" ]; then
  exit 0
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
