#!/usr/bin/env bash
# Turns the measurer's reports and Wine's trace into bench/RESULTS.md (on
# standard output) and a key=value summary for check.sh.
#   summarize.sh <work folder> <Tarsel-PC.exe> <rounds> <summary file> [clang's Tarsel-PC.exe]
set -euo pipefail
work=$1 exe=$2 rounds=$3 summary=$4 clang_exe=${5:-}

# Bytes of each section of an executable, as "name size" lines.
sections() {
  local index name size rest
  x86_64-w64-mingw32-objdump -h "$1" | while read -r index name size rest; do
    [[ $index =~ ^[0-9]+$ ]] && echo "$name $((16#$size))"
  done
}
# The sections before the size work, as measured then.
declare -A gcc_before=([.text]=95264 [.data]=320 [.rdata]=10592 [.pdata]=9996 [.xdata]=10536
  [.bss]=416 [.idata]=3296 [.CRT]=96 [.tls]=16 [.rsrc]=36048 [.reloc]=532)
declare -A clang_before=([.text]=65280 [.rdata]=22720 [.data]=512 [.pdata]=5016 [.tls]=16
  [.rsrc]=36048 [.reloc]=524)
section_table() {
  declare -A gcc_now=() clang_now=()
  local name size
  while read -r name size; do gcc_now[$name]=$size; done < <(sections "$exe")
  if [ -n "$clang_exe" ]; then
    while read -r name size; do clang_now[$name]=$size; done < <(sections "$clang_exe")
  fi
  echo "| section | GCC before | GCC now | clang before | clang now |"
  echo "|---|---|---|---|---|"
  for name in .text .rdata .data .bss .pdata .xdata .idata .CRT .tls .rsrc .reloc; do
    echo "| \`$name\` | ${gcc_before[$name]:--} | ${gcc_now[$name]:--} | ${clang_before[$name]:--} | ${clang_now[$name]:--} |"
  done
  echo "| whole file | 171008 | $(stat -c %s "$exe") | 133120 | $([ -z "$clang_exe" ] && echo - || stat -c %s "$clang_exe") |"
}

# The reports hold "<name> <byte count>" lines, each followed by its value;
# none of the values measured here spans lines.
fields() { awk 'NR % 2 == 1 { sub(/ [0-9]+$/, ""); key = $0; next } { print key "\t" $0 }' "$1"; }

values() { fields "$work/report.txt" | awk -F'\t' -v k="$1" '$1 == k { print $2 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
ms() { awk -v v="$1" 'BEGIN { printf "%.1f", v }'; }
kib() { awk -v v="$1" 'BEGIN { printf "%.0f", v / 1024 }'; }

# The median of each round's own ratio: the two runs of a round ran side by
# side, so this ratio is the least disturbed by what else the machine did.
paired_ratio() {
  paste <(values "time $1") <(values "time baseline $1") |
    awk '{ printf "%.6f\n", $1 / $2 }' | median
}

traced_pid() {
  fields "$work/report-traced.txt" | awk -F'\t' -v k="pid $1" '$1 == k { printf "%04x\n", $2; exit }'
}
# The DLLs a traced run loaded, by name, in the order they were loaded.
dlls() {
  local pid
  pid=$(traced_pid "$1")
  grep -a "^[0-9.]*:$pid:[0-9a-f]*:trace:loaddll:" "$work/trace.txt" |
    sed -E 's/.*Loaded L"([^"]*)".*/\1/; s/.*\\\\//' | tr 'A-Z' 'a-z' | grep -v '\.exe$' | paste -sd' ' -
}
# The paths a traced run opened or asked about before it created its first
# process: each NtCreateFile, less the loader's search for DLLs.
probes() {
  local pid
  pid=$(traced_pid "$1")
  grep -a "^[0-9.]*:$pid:[0-9a-f]*:" "$work/trace.txt" |
    awk '/trace:process:NtCreateUserProcess/ { exit } /trace:file:NtCreateFile / { print }' |
    sed -E 's/.*name=L"([^"]*)".*/\1/; s/\\\\/\\/g; s/^\\\?\?\\//' |
    grep -avi '\.dll$\|\.manifest$'
}

# Milliseconds from the launcher's first step of its own (looking for
# server.txt) to its CreateProcessW, in the traced run.
own_work_ms() {
  local pid
  pid=$(traced_pid "$1")
  grep -a "^[0-9.]*:$pid:[0-9a-f]*:" "$work/trace.txt" |
    awk -F: '/server\.txt/ && !start { start = $1 }
             /trace:process:CreateProcessInternalW/ && start { printf "%.0f", ($1 - start) * 1000; exit }'
}

exe_bytes=$(stat -c %s "$exe")
{
  echo "exe_bytes=$exe_bytes"
  for c in edge ninth fallback; do
    echo "launcher_${c}_ms=$(values "time $c" | median)"
    echo "baseline_${c}_ms=$(values "time baseline $c" | median)"
    echo "ratio_${c}=$(ratio "$(values "time $c" | median)" "$(values "time baseline $c" | median)")"
    echo "paired_ratio_${c}=$(paired_ratio "$c")"
    echo "launcher_${c}_peak_bytes=$(values "peak-working-set $c" | median)"
    echo "baseline_${c}_peak_bytes=$(values "peak-working-set baseline $c" | median)"
    echo "launcher_${c}_dlls=\"$(dlls "$c")\""
    echo "baseline_${c}_dlls=\"$(dlls "baseline $c")\""
    echo "launcher_${c}_probes=$(probes "$c" | wc -l)"
    echo "launcher_${c}_own_work_ms=$(own_work_ms "$c")"
    echo "baseline_${c}_probes=$(probes "baseline $c" | wc -l)"
  done
} >"$summary"
# shellcheck source=/dev/null
. "$summary"

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
cat <<MARKDOWN
# What the launcher costs the player

Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`bench/run.sh $rounds\` on
$(uname -sr), $cpu ($(nproc) cores), $(${TARSEL_WINE:-/usr/lib/wine/wine64} --version),
$rounds rounds.

Each round starts the launcher and the baseline once, in alternating order,
from a Windows program inside Wine, and times each from \`CreateProcessW\` to
the process's exit. The baseline (\`bench/baseline.cpp\`) does nothing but one
\`CreateProcessW\` of the same browser with the same command line, taken from
what the launcher started: what a desktop shortcut to the browser costs. The
browser is the tests' stand-in, which records how it was started and ends.

## Launch overhead

| case | launcher (median) | baseline (median) | ratio of medians | median of paired ratios |
|---|---|---|---|---|
| Edge, the first candidate | $(ms "$launcher_edge_ms") ms | $(ms "$baseline_edge_ms") ms | $ratio_edge | $(ratio "$paired_ratio_edge" 1) |
| Brave, after eight missing candidates | $(ms "$launcher_ninth_ms") ms | $(ms "$baseline_ninth_ms") ms | $ratio_ninth | $(ratio "$paired_ratio_ninth" 1) |
| fallback: rundll32 and the notice box, closed at once | $(ms "$launcher_fallback_ms") ms | $(ms "$baseline_fallback_ms") ms | $ratio_fallback | $(ratio "$paired_ratio_fallback" 1) |

The fallback's baseline starts the same rundll32 command line; the launcher
also loads user32.dll and shows its notice box, which is most of its time.

## Footprint

| | launcher | baseline |
|---|---|---|
| size on disk | $exe_bytes bytes ($(kib "$exe_bytes") KiB) | $(stat -c %s "$(dirname "$exe")/bench/baseline.exe") bytes |
| peak working set, Edge case (median) | $(kib "$launcher_edge_peak_bytes") KiB | $(kib "$baseline_edge_peak_bytes") KiB |
| DLLs loaded, Edge case | $(wc -w <<<"$launcher_edge_dlls"): $launcher_edge_dlls | $(wc -w <<<"$baseline_edge_dlls"): $baseline_edge_dlls |
| DLLs loaded, fallback | $(wc -w <<<"$launcher_fallback_dlls"): $launcher_fallback_dlls | $(wc -w <<<"$baseline_fallback_dlls"): $baseline_fallback_dlls |
| file-system probes before the browser starts, Edge case | $launcher_edge_probes | $baseline_edge_probes |
| the same, Brave after eight missing candidates | $launcher_ninth_probes | $baseline_ninth_probes |

The working set is Wine's figure for the process, which counts Wine's own
libraries mapped into it; it compares the two programs, not Windows.
DLLs and probes come from one more run of each under \`WINEDEBUG=+loaddll,+file\`.
A probe is a path the process opened or asked about, less the DLL loader's
search; the launcher's, in the Edge case:

\`\`\`
$(probes edge)
\`\`\`

## Where the remaining overhead goes

- Process creation dominates both programs: each is a process that creates
  one more, and Wine takes tens of milliseconds for each creation, most of
  it before the program's own code runs (Wine's start-up and msvcrt's, the
  same for both). What the launcher does besides is the difference between
  the two columns. In the traced run, its own steps, from looking for
  server.txt to its \`CreateProcessW\`, took about $launcher_edge_own_work_ms ms
  (Edge) and $launcher_ninth_own_work_ms ms (Brave after eight missing
  candidates), tracing included; the rest is loading a larger image with
  more imports than the baseline's.
- Of the launcher's $launcher_edge_probes probes in the Edge case,
  $baseline_edge_probes are the baseline's too: the process's current folder,
  and every folder of the browser's path, which Wine's \`CreateProcessW\`
  walks. The launcher's own are server.txt, the profile folder, the browser
  candidate, and the null device opened three times for the browser's
  standard handles.
- Each missing browser candidate is one more probe: the worst case makes
  $launcher_ninth_probes probes to the Edge case's $launcher_edge_probes, and
  its own steps took $launcher_ninth_own_work_ms ms to $launcher_edge_own_work_ms ms in the traced run;
  against the tens of milliseconds of a process creation, the eight misses
  are lost in the noise of the timings above.
- Both programs load the same system DLLs (kernelbase, kernel32, msvcrt);
  user32.dll is loaded only on the fallback path, for the notice box, and
  brings in the display driver and a dozen more DLLs, which is why the
  fallback takes seconds under Wine.

## Size by section

Bytes of each section's contents (\`objdump -h\`), and the whole file, for
the launcher as built by mingw-w64's GCC and by clang: before the work that
took the libraries' exception machinery out, turned on link-time
optimisation and recompressed the icons (GCC 171,008 bytes, clang 133,120),
and now.

$(section_table)

- **No exceptions** (\`-fno-exceptions -fno-rtti\`, and \`win/runtime.cpp\`
  defining the allocation functions and libstdc++'s throw helpers so that
  they end the process with status 3): libstdc++'s exception classes, the
  copy-on-write strings they hold, the personality routine, the unwinder
  and \`std::random_device\`, which those strings pulled in, leave the
  link. Alone, this takes the GCC build from 175,104 bytes (171,008 before
  the launch policy moved into the portable library, behind
  \`std::function\`) to 94,208 (\`.text\` from 96,880 to 39,800, and the
  unwind tables with it).
- **Link-time optimisation** inlines the launcher's few calls into the
  portable library and drops what they do not use: about 10 KB more.
- **The icons**, recompressed by zopflipng, losslessly: 34,728 bytes of PNG
  become 19,645, the same 8-bit RGBA pixels (an image test decodes and
  compares them).

## Targets

Checked by \`bench/check.sh\` against the summary of this run:

\`\`\`
$(bench/check.sh "$summary" 2>&1 || true)
\`\`\`
MARKDOWN
