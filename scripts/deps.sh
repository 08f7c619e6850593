#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Varnoke need (only the missing
# ones), and any others named as arguments.
set -euo pipefail
packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-pdf-dev libqt6pdf6 qt6-l10n-tools
  libsqlite3-dev libssl-dev libicu-dev libphonenumber-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-color-emoji poppler-utils
  libcups2-dev cups printer-driver-cups-pdf
  g++-mingw-w64-x86-64-posix
  xvfb openbox xdotool x11-utils
  qt6-base-private-dev
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # On CI the installed packages start no services (the computer's print server among them): the
  # tests start their own and leave nothing running.
  if [ -n "${CI:-}" ] && [ ! -e /usr/sbin/policy-rc.d ]; then
    trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod 755 /usr/sbin/policy-rc.d
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
