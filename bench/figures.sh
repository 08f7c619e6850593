#!/usr/bin/env bash
# Takes the figures of bench/README.md on a quiet machine, each run between two `uptime` lines.
#   bash bench/figures.sh all BUILD OUT     the benchmarks below at 10, 3 and 1 years on all cores
#   bash bench/figures.sh one BUILD OUT CPU YEARS
#                                           the same on processor CPU alone, one shop size
#   bash bench/figures.sh memory BUILD OUT  the two memory benchmarks at 10 years, each alone
# BUILD is a Release build with -DVARNOKE_BENCH=ON (build-rel); OUT a folder for the logs and the
# JSON of each run. Each shop size is generated once under BUILD/bench/bench-cache.
set -euo pipefail
what=$1 build=$2 out=$3
bench="$build/bench/varnoke_bench"
mkdir -p "$out"
# Every benchmark but those that need a network, a print server or minutes of their own.
skip='BM_ResidentGrowthOverSales|BM_PeakResidentFirst15s|BM_UpdateDownload|BM_ReceiveOnly|BM_MoveLarge|BM_Print|BM_RestoreLarge'
run() {  # name, then the command
  local name=$1
  shift
  {
    echo "before: $(uptime)"
    "$@" --benchmark_out="$out/$name.json" --benchmark_out_format=json 2>&1 | grep -E '^BM_|ERROR' || true
    echo "after: $(uptime)"
  } > "$out/$name.log"
}
case "$what" in
  all)
    for years in 10 3 1; do run "all-$years" "$bench" --years="$years" --benchmark_filter="-$skip"; done ;;
  one)
    cpu=$4 years=$5
    run "one-$years" taskset -c "$cpu" "$bench" --years="$years" --benchmark_filter="-$skip" ;;
  memory)
    run peak-10 "$bench" --years=10 --benchmark_filter=BM_PeakResidentFirst15s
    run growth-10 "$bench" --years=10 --benchmark_filter=BM_ResidentGrowthOverSales ;;
  *)
    echo "all, one or memory" >&2
    exit 1 ;;
esac
