#!/usr/bin/env bash
# Measures what the launcher costs the player, under Wine, and writes
# bench/RESULTS.md: launch overhead against a program that only starts the
# browser, the fallback path, and the footprint. Then checks the targets.
#   bench/run.sh [rounds]     (default 40)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-40}
scripts/install-deps.sh
scripts/build-windows.sh >/dev/null
work=$(pwd)/build/bench
mkdir -p "$work"
tools/wine/run-under-wine.sh "$(pwd)/bench/measure-under-wine.sh" "$work/wineprefix" \
  "$(pwd)/build/windows" "$work" "$rounds"
# clang's build too, for the size of each section.
cmake --no-warn-unused-cli -S . -B "$work/clang" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/clang-mingw-w64.cmake >/dev/null
cmake --build "$work/clang" --target Tarsel-PC >/dev/null
bench/summarize.sh "$work" "$(pwd)/build/windows/Tarsel-PC.exe" "$rounds" "$work/summary.txt" \
  "$work/clang/Tarsel-PC.exe" >bench/RESULTS.md
cat bench/RESULTS.md
bench/check.sh "$work/summary.txt"
