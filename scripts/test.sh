#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests of the portable code
# natively, the checks of Tarsel-PC.exe as a file, and the real launcher end
# to end under Wine and Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-tests.sh
ctest --test-dir build/native --output-on-failure
