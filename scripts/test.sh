#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests offscreen.
#   bash scripts/test.sh              the normal build, in build/
#   bash scripts/test.sh --sanitize   everything built with the address and undefined-behaviour
#                                     sanitizers, in build-asan/; any report fails its test
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build
configure=(-DVARNOKE_WERROR=ON -DVARNOKE_BENCH=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  # Warnings are the normal build's business: gcc's flow warnings guess wrong over the
  # sanitizers' instrumentation.
  configure=(-DVARNOKE_SANITIZE=address,undefined -DVARNOKE_BENCH=OFF)
  # A report ends the program with a failure. Leaks are looked for where the test programs ask
  # (tests/CMakeLists.txt): the storage, rules and file-format tests; the screens' tests leave
  # what Qt's platform and font caches keep until the end.
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$(pwd)/tests/support/leak_suppressions.txt:print_suppressions=0"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${configure[@]}"
cmake --build "$build"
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
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
