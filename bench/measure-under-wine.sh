#!/usr/bin/env bash
# The benchmark's runs, inside Wine and a virtual display (run.sh starts it
# through tools/wine/run-under-wine.sh). Lays out the stand-in browsers,
# writes the plan, times the launcher against the baseline, and traces one
# more run of each, for the DLLs it loads and the files it probes, which
# tools/wine's trace_report reads out of the trace.
#   measure-under-wine.sh <windows build> <work folder> <rounds>
set -euo pipefail
build=$1 work=$2 rounds=$3
wine=$TARSEL_WINE
tools=$build/tools/wine

# shellcheck source=../tools/wine/records.sh
. "$(dirname "$0")/../tools/wine/records.sh"

rm -rf "$work/root"
root=$work/root
mkdir -p "$root/launcher" "$root/empty" "$root/profiles" "$root/bin" \
  "$root/Program Files (x86)/Microsoft/Edge/Application" \
  "$root/Local AppData/BraveSoftware/Brave-Browser/Application"
cp "$build/Tarsel-PC.exe" "$root/launcher/"
stand_in=$tools/stand_in.exe
cp "$stand_in" "$root/Program Files (x86)/Microsoft/Edge/Application/msedge.exe"
cp "$stand_in" "$root/Local AppData/BraveSoftware/Brave-Browser/Application/brave.exe"
cp "$stand_in" "$root/bin/rundll32.exe"


common_environment() {
  field env "SystemRoot=C:\\windows"
  field env "TARSEL_TEST_RECORDS=$(windows_path "$root/records.txt")"
  field env "PATH=$(windows_path "$root/bin")"
}

launcher_case() { # name, ProgramFiles(x86), ProgramFiles, LOCALAPPDATA
  field case "$1"
  field program "$(windows_path "$root/launcher/Tarsel-PC.exe")"
  field line "Tarsel-PC.exe"
  field cwd "$(windows_path "$root")"
  field env "ProgramFiles(x86)=$(windows_path "$2")"
  field env "ProgramFiles=$(windows_path "$3")"
  field env "LOCALAPPDATA=$(windows_path "$4")"
  common_environment
}

write_plan() { # rounds
  field rounds "$1"
  field baseline "$(windows_path "$build/bench/baseline.exe")"
  field records "$(windows_path "$root/records.txt")"
  # Edge, the first candidate, present.
  launcher_case edge "$root/Program Files (x86)" "$root/empty" "$root/profiles"
  # Eight candidates missing before Brave under LOCALAPPDATA, the ninth.
  launcher_case ninth "$root/empty" "$root/empty" "$root/Local AppData"
  # No candidate: rundll32 opens the address and the notice box shows.
  launcher_case fallback "$root/empty" "$root/empty" "$root/profiles"
}

write_plan "$rounds" >"$work/plan.txt"
rm -f "$work/report.txt"
"$wine" "$build/bench/measure.exe" "$(windows_path "$work/plan.txt")" "$(windows_path "$work/report.txt")"

# One more run of each, traced: which DLLs each process loads, and which
# files it opens or asks about.
write_plan 1 >"$work/plan-traced.txt"
rm -f "$work/report-traced.txt"
WINEDEBUG=+timestamp,+pid,+loaddll,+file,+process "$wine" "$build/bench/measure.exe" \
  "$(windows_path "$work/plan-traced.txt")" "$(windows_path "$work/report-traced.txt")" 2>"$work/trace.txt"
"$wine" "$tools/trace_report.exe" "$(windows_path "$work/report-traced.txt")" \
  "$(windows_path "$work/trace.txt")" >"$work/trace-report.txt"
