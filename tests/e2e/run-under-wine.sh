#!/usr/bin/env bash
# Runs the end-to-end test program inside a fresh virtual X display, with a
# Wine prefix of its own that persists between runs.
#   run-under-wine.sh <test program> <wine prefix> [test arguments...]
# The cases lay out their files under TARSEL_E2E_ROOT; when the caller sets
# none, a folder is made for them and removed afterwards. A folder the caller
# names is theirs, and is left as it is.
set -euo pipefail
# Wine converts Unix file names, and names such as the user's, through the
# locale's character set; a new machine's POSIX locale cannot carry
# Vietnamese letters.
export LC_ALL=C.UTF-8

if [ -z "${TARSEL_INSIDE_DISPLAY:-}" ]; then
  export TARSEL_INSIDE_DISPLAY=1
  made=""
  if [ -z "${TARSEL_E2E_ROOT:-}" ]; then
    made=$(mktemp -d /tmp/tarsel-e2e.XXXXXX)
    export TARSEL_E2E_ROOT=$made
  fi
  status=0
  xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@" || status=$?
  [ -z "$made" ] || rm -rf "$made"
  exit $status
fi

program=$1 prefix=$2
shift 2
# Wine links the Windows user's desktop and documents to HOME: a folder of
# the prefix's own, so that nothing reaches the real home folder, and no
# menu entries or file types for the desktop either.
export HOME=$prefix/home WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export TARSEL_WINE=${TARSEL_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$TARSEL_WINE")/wineserver

mkdir -p "$WINEPREFIX" "$HOME"
# One server for the whole run, so that each program starts quickly.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p 30
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$TARSEL_WINE" wineboot -i >/dev/null 2>&1
fi
# A copy of the launcher under this name cannot load user32.dll.
"$TARSEL_WINE" reg add 'HKCU\Software\Wine\AppDefaults\Tarsel-PC-nouser32.exe\DllOverrides' \
  /v user32 /d '' /f >/dev/null 2>&1
# Every Windows installation maps .exe files to the exefile class, whose
# icon is the file's own; a new Wine prefix lacks the mapping, and its shell
# then shows a blank page for every program file.
"$TARSEL_WINE" reg add 'HKCR\.exe' /ve /d exefile /f >/dev/null 2>&1
status=0
"$program" "$@" || status=$?
"$wineserver" -k || true
exit $status
