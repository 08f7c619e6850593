#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNOKE_WERROR=ON -DVARNOKE_BENCH=ON
cmake --build build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)"
