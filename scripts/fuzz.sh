#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour sanitizers
# in build-fuzz/ (the storage library and the targets only) and runs each on its corpus.
#   bash scripts/fuzz.sh [seconds per target, default 600] [target ...]
# Targets run side by side at low priority (FUZZ_NICE, default 19; 0 gives them a fair share of a
# busy computer); new inputs go to build-fuzz/found/<target>/, a crash to build-fuzz/crash/<target>/
# (copy a mended case into fuzz/corpus/<target>/ so the tests replay it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang libclang-rt-14-dev
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(locked_backup move_file key_file update_manifest update_signature ordered_json
                                     backup_settings held_cart typed_text)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOKE_FUZZ=ON -DVARNOKE_WERROR=ON
cmake --build build-fuzz --target "${targets[@]/%/_fuzz}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/found/$t" "build-fuzz/crash/$t"
  # -rss_limit_mb / -malloc_limit_mb catch an allocation sized by a length in the file. At a low
  # priority on a busy computer a quick input can wait many seconds for a core, so only a minute
  # on one input counts as a hang.
  nice -n "${FUZZ_NICE:-19}" "build-fuzz/fuzz/${t}_fuzz" "build-fuzz/found/$t" "fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=65536 \
    -artifact_prefix="build-fuzz/crash/$t/" -print_final_stats=1 >"build-fuzz/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${targets[$i]}: $(grep -E '^stat::number_of_executed_units' "build-fuzz/${targets[$i]}.log" | awk '{print $2}') runs, no finding"
  else
    echo "${targets[$i]}: FOUND a failure, see build-fuzz/${targets[$i]}.log and build-fuzz/crash/${targets[$i]}/"
    failed=1
  fi
done
exit $failed
