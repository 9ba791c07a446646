#!/usr/bin/env bash
# Builds the launcher and runs it under Wine (inside a virtual display when
# there is no screen). Arguments go to the launcher, e.g. a game address.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build-windows.sh
echo "Built $(pwd)/build/windows/Tarsel-PC.exe"
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ -n "${DISPLAY:-}" ]; then
  /usr/lib/wine/wine64 build/windows/Tarsel-PC.exe "$@"
else
  xvfb-run -a /usr/lib/wine/wine64 build/windows/Tarsel-PC.exe "$@"
fi
echo "Tarsel-PC.exe ended with status $?"
