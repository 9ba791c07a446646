#!/usr/bin/env bash
# Runs a program (a test program, a script that drives Windows programs)
# inside a fresh virtual X display, with the Wine environment of
# tools/wine/env.sh and a prefix that persists between runs.
#   run-under-wine.sh <program> <wine prefix> [program arguments...]
# The program finds the wine loader in TARSEL_WINE. Test cases lay out their
# files under TARSEL_E2E_ROOT; when the caller sets none, a folder is made
# for them and removed afterwards. A folder the caller names is theirs, and
# is left as it is. Stopped by a signal (Ctrl-C, a time limit), it stops the
# program and the prefix's Windows programs and removes its folder too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TARSEL_INSIDE_DISPLAY:-}" ]; then
  export TARSEL_INSIDE_DISPLAY=1
  made=""
  if [ -z "${TARSEL_E2E_ROOT:-}" ]; then
    made=$(mktemp -d /tmp/tarsel-e2e.XXXXXX)
    export TARSEL_E2E_ROOT=$made
  fi
  # shellcheck source=env.sh
  . "$here/env.sh" "$2"
  child=""
  clean_up() {
    [ -z "$child" ] || kill "$child" 2>/dev/null || true
    wine_stop
    [ -z "$child" ] || wait "$child" 2>/dev/null || true
    [ -z "$made" ] || rm -rf "$made"
  }
  trap 'clean_up; exit 130' INT
  trap 'clean_up; exit 143' TERM
  # In the background, so that a signal reaches this script at once.
  xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@" &
  child=$!
  status=0
  wait "$child" || status=$?
  child=""
  trap - INT TERM
  [ -z "$made" ] || rm -rf "$made"
  exit $status
fi

program=$1 prefix=$2
shift 2
# shellcheck source=env.sh
. "$here/env.sh" "$prefix"
mkdir -p "$WINEPREFIX" "$HOME"
# One server for the whole run, so that each program starts quickly.
wine_stop
"$TARSEL_WINESERVER" -p 30
wine_make_prefix
trap wine_stop EXIT
# A copy of the launcher under this name cannot load user32.dll.
"$TARSEL_WINE" reg add 'HKCU\Software\Wine\AppDefaults\Tarsel-PC-nouser32.exe\DllOverrides' \
  /v user32 /d '' /f >/dev/null 2>&1
# Every Windows installation maps .exe files to the exefile class, whose
# icon is the file's own; a new Wine prefix lacks the mapping, and its shell
# then shows a blank page for every program file.
"$TARSEL_WINE" reg add 'HKCR\.exe' /ve /d exefile /f >/dev/null 2>&1
"$program" "$@"
