#!/usr/bin/env bash
# Installs what is missing, cross-compiles the launcher and its Windows test
# helpers into build/windows, and builds the native tests into build/native.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build-windows.sh
cmake -S . -B build/native -G Ninja -DTARSEL_WINDOWS_BUILD="$(pwd)/build/windows" \
  -DTARSEL_DEFAULT_HOST="${TARSEL_DEFAULT_HOST:-play.tarsel-oduvan.example}" >/dev/null
cmake --build build/native
