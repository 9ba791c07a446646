#!/usr/bin/env bash
# Runs one fuzz target for a bounded time, starting from its seeds and the
# corpus that earlier runs in the same work folder grew; the seeds in the
# repository are only read. Prints how many inputs it ran.
#   run-fuzzer.sh <fuzz target> <seed folder> <work folder> <seconds>
set -euo pipefail
target=$1 seeds=$2 work=$3 seconds=$4

mkdir -p "$work/corpus" "$work/findings"
log="$work/last-run.log"
status=0
"$target" "$work/corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/findings/" >"$log" 2>&1 || status=$?
grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+ +DONE' "$log" || true
if [ $status -ne 0 ]; then
  # The failed property or the sanitizer's report, and the input that broke it.
  tail -n 60 "$log"
  ls -l "$work/findings"
fi
exit $status
