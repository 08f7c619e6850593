#!/usr/bin/env bash
# Installs what is missing, builds Varnoke and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNOKE_TESTS=OFF
cmake --build build-release --target Varnoke
exec ./build-release/Varnoke
