#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNOKE_WERROR=ON -DVARNOKE_BENCH=ON
cmake --build build
export QT_QPA_PLATFORM=offscreen
# The printing tests print through a private print server, stopped at the end (and, when an
# earlier run was killed, its leftover stopped at the start).
SUDO=""
[ "$(id -u)" -ne 0 ] && sudo -n true 2>/dev/null && SUDO="sudo -n"
print_dir="${TMPDIR:-/tmp}/varnoke-print-$(id -u)-$(pwd | cksum | cut -d' ' -f1)"
trap '$SUDO bash scripts/print_server.sh stop "$print_dir"' EXIT
trap 'exit 130' INT TERM
port=$((47000 + $(pwd | cksum | cut -d' ' -f1) % 1000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
while IFS='=' read -r name value; do
  case "$name" in CUPS_SERVER|VARNOKE_PRINT_OUT) export "$name=$value" ;; esac
done < <($SUDO bash scripts/print_server.sh start "$print_dir" "$port")
[ -n "${CUPS_SERVER:-}" ] && echo "Print server for the tests: $CUPS_SERVER" || echo "No print server: the print system tests are skipped"
ctest --test-dir build --output-on-failure -j "$(nproc)"
