#!/usr/bin/env bash
# Runs the whole suite of a built tree at midnight with no print server, as a shop's computer runs
# over the turn of a day: a date taken at one moment and used at the next must still be right.
#   bash scripts/midnight.sh [build folder, default build] [side ...]
# A side is "before" (each test's clock starts two seconds before the new year's midnight, so every
# test longer than that crosses it) or "after" (a second after it); both by default. Each side runs
# in the tests' own time zone and in one behind UTC with daylight saving (America/New_York), where
# the local date and UTC's differ the other way. The clock is libfaketime's, started anew in each
# process (a test's helper programs start at the same moment again). ZONES and JOBS choose other
# time zones and another number of tests at once. The zone reaches each test program as it starts
# (VARNOKE_TEST_ZONE): the build is left as it is, however the run ends.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
sides=("$@")
[ ${#sides[@]} -gt 0 ] || sides=(before after)
bash scripts/deps.sh faketime
lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n1)
failed=0
for tz in ${ZONES:-Asia/Colombo America/New_York}; do
  for side in "${sides[@]}"; do
    case "$side" in
      before) start="2026-12-31 23:59:58" ;;
      after) start="2027-01-01 00:00:01" ;;
      *) echo "unknown side: $side" >&2; exit 2 ;;
    esac
    echo "== $tz, each test's clock from $start"
    env -u CUPS_SERVER -u VARNOKE_PRINT_OUT VARNOKE_TEST_ZONE="$tz" LD_PRELOAD="$lib" FAKETIME="@$start" \
      ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}" || failed=1
  done
done
exit $failed
