#!/usr/bin/env bash
# Cross-compiles Tarsel-PC.exe and the Windows test helpers into build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --no-warn-unused-cli -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DTARSEL_DEFAULT_HOST="${TARSEL_DEFAULT_HOST:-play.tarsel-oduvan.example}" >/dev/null
cmake --build build/windows
