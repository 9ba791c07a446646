#!/usr/bin/env bash
# Prints bench/RESULTS.md, tables of what one run of the benchmark measured,
# and writes the key=value summary that check.sh reads. Every figure comes
# from the run's records: the measurer's report (times, working sets) and
# trace_report's reading of Wine's trace (DLLs, probes, the launcher's own
# steps), and objdump's section sizes.
#   summarize.sh <work folder> <Tarsel-PC.exe> <rounds> <summary file> <clang's Tarsel-PC.exe>
set -euo pipefail
work=$1 exe=$2 rounds=$3 summary=$4 clang_exe=$5
cases=(edge ninth fallback)

# The record files' fields as "name<TAB>value" lines; no value measured here
# spans lines.
fields() { awk 'NR % 2 == 1 { sub(/ [0-9]+$/, ""); key = $0; next } { print key "\t" $0 }' "$@"; }
values() { fields "$work/report.txt" "$work/trace-report.txt" | awk -F'\t' -v k="$1" '$1 == k { print $2 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print NR == 0 ? "nan" : NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
kib() { awk -v v="$1" 'BEGIN { printf "%.0f", v / 1024 }'; }
# The median of each round's own ratio: the two runs of a round ran side by
# side, so this one is the least disturbed by what else the machine did.
paired_ratio() { paste <(values "time $1") <(values "time baseline $1") | awk '{ printf "%.6f\n", $1 / $2 }' | median; }

{
  echo "exe_bytes=$(stat -c %s "$exe")"
  for c in "${cases[@]}"; do
    for who in launcher baseline; do
      name=$c
      [ $who = launcher ] || name="baseline $c"
      echo "${who}_${c}_ms=$(values "time $name" | median)"
      echo "${who}_${c}_peak_bytes=$(values "peak-working-set $name" | median)"
      echo "${who}_${c}_dlls=\"$(values "dlls $name")\""
      echo "${who}_${c}_probes=$(values "probe $name" | wc -l)"
    done
    echo "ratio_${c}=$(ratio "$(values "time $c" | median)" "$(values "time baseline $c" | median)")"
    echo "paired_ratio_${c}=$(paired_ratio "$c")"
    echo "launcher_${c}_own_work_ms=$(values "own-work-ms $c")"
  done
} >"$summary"
# shellcheck source=/dev/null
. "$summary"

row() { # case, description
  local l=launcher_${1}_ms b=baseline_${1}_ms r=ratio_$1 p=paired_ratio_$1
  printf '| %s | %.1f ms | %.1f ms | %s | %.3f |\n' "$2" "${!l}" "${!b}" "${!r}" "${!p}"
}
dll_cell() { echo "$(wc -w <<<"$1"): $1"; }
sections() { # exe: "name bytes" lines, from objdump's section headers
  local index name size rest
  x86_64-w64-mingw32-objdump -h "$1" | while read -r index name size rest; do
    [[ $index =~ ^[0-9]+$ ]] && echo "$name $((16#$size))"
  done | LC_ALL=C sort
}

cat <<MARKDOWN
# What the launcher costs the player

<!-- Written by bench/summarize.sh: every figure below is what one run of
bench/run.sh measured. What they mean, and how the launcher came to them,
is in bench/NOTES.md, written by hand. -->

Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`bench/run.sh $rounds\` on $(uname -sr),
$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ($(nproc) cores), $("${TARSEL_WINE:-/usr/lib/wine/wine64}" --version).

Each of the $rounds rounds starts the launcher and the baseline once, in alternating
order, from a Windows program inside Wine, and times each from
\`CreateProcessW\` to the process's exit. The baseline (\`bench/baseline.cpp\`)
does nothing but one \`CreateProcessW\` of the same program with the same
command line as the launcher started. The browsers and rundll32 are the
recording stand-in of \`tools/wine\`, which records how it was started and
ends. DLLs, probes and the launcher's own steps come from one more run of
each under \`WINEDEBUG=+timestamp,+pid,+loaddll,+file,+process\`.

## Launch overhead

| case | launcher (median) | baseline (median) | ratio of medians | median of paired ratios |
|---|---|---|---|---|
$(row edge "Edge, the first candidate")
$(row ninth "Brave, after eight missing candidates")
$(row fallback "fallback: rundll32 and the notice box, closed at once")

## Footprint

| | launcher | baseline |
|---|---|---|
| size on disk | $exe_bytes bytes ($(kib "$exe_bytes") KiB) | $(stat -c %s "$(dirname "$exe")/bench/baseline.exe") bytes |
| peak working set, Edge case (median) | $(kib "$launcher_edge_peak_bytes") KiB | $(kib "$baseline_edge_peak_bytes") KiB |
| DLLs loaded, Edge case | $(dll_cell "$launcher_edge_dlls") | $(dll_cell "$baseline_edge_dlls") |
| DLLs loaded, fallback | $(dll_cell "$launcher_fallback_dlls") | $(dll_cell "$baseline_fallback_dlls") |
| file-system probes before the first process creation, Edge case | $launcher_edge_probes | $baseline_edge_probes |
| the same, Brave after eight missing candidates | $launcher_ninth_probes | $baseline_ninth_probes |
| its own steps, from looking for server.txt to \`CreateProcessW\`, traced | Edge ${launcher_edge_own_work_ms:-?} ms, Brave ${launcher_ninth_own_work_ms:-?} ms | |

The launcher's probes in the Edge case, less the DLL loader's search:

\`\`\`
$(values "probe edge")
\`\`\`

## Size by section

Bytes of each section's contents (\`objdump -h\`), and of the whole file.

| section | mingw-w64 GCC | clang |
|---|---|---|
$(LC_ALL=C join -a1 -a2 -e - -o 0,1.2,2.2 <(sections "$exe") <(sections "$clang_exe") |
  awk '{ printf "| `%s` | %s | %s |\n", $1, $2, $3 }')
| whole file | $exe_bytes | $(stat -c %s "$clang_exe") |

## Targets

Checked by \`bench/check.sh\` against the summary of this run:

\`\`\`
$(bench/check.sh "$summary" 2>&1 || true)
\`\`\`
MARKDOWN
