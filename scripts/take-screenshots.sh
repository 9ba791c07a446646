#!/usr/bin/env bash
# Takes the screenshots shown in the README, under Wine and Xvfb, into
# docs/images: the launcher's icon at every size and its version information,
# as the system reports them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-tests.sh
mkdir -p docs/images
TARSEL_SCREENSHOTS="$(pwd)/docs/images" tests/e2e/run-under-wine.sh \
  "$(pwd)/build/native/tests/e2e/e2e_tests" "$(pwd)/build/native/tests/e2e/wineprefix" \
  --gtest_filter='FileInfo.*'
ls -l docs/images
