#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests of the portable code
# natively, and the real Tarsel-PC.exe end to end under Wine and Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build-windows.sh
cmake -S . -B build/native -G Ninja -DTARSEL_WINDOWS_BUILD="$(pwd)/build/windows" \
  -DTARSEL_DEFAULT_HOST="${TARSEL_DEFAULT_HOST:-play.tarsel-oduvan.example}" >/dev/null
cmake --build build/native
ctest --test-dir build/native --output-on-failure
