#!/usr/bin/env bash
# The benchmark's targets, checked against the summary of its last run
# (bench/run.sh writes it): exits 1 when any is missed.
#   bench/check.sh [summary file]
set -euo pipefail
cd "$(dirname "$0")/.."
summary=${1:-build/bench/summary.txt}
# shellcheck source=/dev/null
. "$summary"

status=0
target() { # description, then a shell test
  local what=$1
  shift
  if "$@"; then echo "met:    $what"; else echo "MISSED: $what"; status=1; fi
}
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
has() { [[ " $1 " == *" $2 "* ]]; }
subset() { local d; for d in $1; do has "$2" "$d" || return 1; done; }

target "launch overhead: launcher/baseline $ratio_edge (paired $paired_ratio_edge) <= 1.10" \
  at_most "$ratio_edge" 1.10
target "Tarsel-PC.exe is $exe_bytes bytes <= 100 KiB (102400)" at_most "$exe_bytes" 102400
target "no user32.dll on the launch path" eval '! has "$launcher_edge_dlls" user32.dll'
target "user32.dll on the fallback path only, for the notice box" \
  has "$launcher_fallback_dlls" user32.dll
target "no DLL on the launch path that the baseline does without" \
  subset "$launcher_edge_dlls" "$baseline_edge_dlls"
exit $status
