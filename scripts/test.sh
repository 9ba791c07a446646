#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests of the portable code
# natively, the checks of Tarsel-PC.exe as a file, the real launcher end to
# end under Wine and Xvfb, and then, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, the unit tests again and each fuzz target for
# TARSEL_FUZZ_SECONDS (30 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-tests.sh
cmake -S . -B build/sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTARSEL_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_FUZZ_SECONDS="${TARSEL_FUZZ_SECONDS:-30}" >/dev/null
cmake --build build/sanitize
ctest --test-dir build/native --output-on-failure
ctest --test-dir build/sanitize --parallel 2 --output-on-failure
