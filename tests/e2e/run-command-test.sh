#!/usr/bin/env bash
# The README's run command, as a newcomer meets it: with no display and an
# empty home folder it ends by itself, reports the fallback's notice box, the
# profile folder it made and the exit status, and writes nothing into the
# home folder; --as-edge and --server-file (relative to the caller's folder)
# show the command line Edge is given; a failed start is told apart from the
# one that started, and Wine failing from a time-out.
#   run-command-test.sh <scratch folder>
set -euo pipefail
scratch=$1
repository=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../common/say-what-failed.sh
. "$repository/tests/common/say-what-failed.sh"
fail() { echo "FAILED: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch/home"
run() { # log, arguments...
  local log=$1
  shift
  env -u DISPLAY HOME="$scratch/home" TARSEL_TRY="$scratch/try" \
    timeout 600 "$repository/scripts/build-and-run.sh" "$@" >"$log" 2>&1
}
expect() { # log, text
  grep -qF -- "$2" "$1" || { cat "$1"; fail "'$2' is not in $1"; }
}

status=0
run "$scratch/fallback.log" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/fallback.log"; fail "the run ended with $status"; }
expect "$scratch/fallback.log" "Making a 64-bit Wine prefix"
expect "$scratch/fallback.log" "rundll32 url.dll,FileProtocolHandler https://"
expect "$scratch/fallback.log" "Để có cửa sổ game riêng, hãy cài Microsoft Edge."
expect "$scratch/fallback.log" "Tarsel-PC.exe ended with status 0."
expect "$scratch/fallback.log" "WebData (made by this run)"
[ -f "$scratch/try/notice.png" ] || fail "no screenshot of the notice box"
[ -z "$(ls -A "$scratch/home")" ] || fail "the home folder got: $(ls -A "$scratch/home")"

# A server file named relative to the caller's folder, from another folder.
printf 'https://server.example/\r\n' >"$scratch/server.txt"
(cd "$scratch" && run "$scratch/edge.log" --as-edge --server-file server.txt)
expect "$scratch/edge.log" '[1] --app=https://server.example/play'
expect "$scratch/edge.log" "WebData (it was there before this run)"
run "$scratch/argument.log" --as-edge https://example.com
expect "$scratch/argument.log" '"C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe" --app=https://example.com/play --user-data-dir='
if grep -q "Making a 64-bit" "$scratch/argument.log"; then fail "the prefix was made twice"; fi

# The stand-in is there for one run only; the profile this run makes is
# told from one an earlier run made.
profile=$(sed -n 's/^Profile folder: C:\\users\\\([^\\]*\)\\.*/\1/p' "$scratch/argument.log")
rm -rf "$scratch/try/wineprefix/drive_c/users/$profile/AppData/Local/TarselOduvan"
run "$scratch/after.log" || true
expect "$scratch/after.log" "started C:\\windows\\system32\\rundll32.exe"
expect "$scratch/after.log" "WebData (made by this run)"

# A start that fails is told apart from the one that starts: Edge's file is
# no program, and the stand-in is at Chrome's place.
applications="$scratch/try/wineprefix/drive_c/Program Files (x86)"
mkdir -p "$applications/Microsoft/Edge/Application" "$applications/Google/Chrome/Application"
echo "not a program" >"$applications/Microsoft/Edge/Application/msedge.exe"
cp "$repository/build/windows/tools/wine/stand_in.exe" "$applications/Google/Chrome/Application/chrome.exe"
run "$scratch/chrome.log"
expect "$scratch/chrome.log" "tried to start C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe, which failed"
expect "$scratch/chrome.log" "Tarsel-PC.exe started C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe"
if grep -q "started C:.*msedge.exe" "$scratch/chrome.log"; then fail "a failed start was reported as started"; fi
rm -r "$applications/Microsoft" "$applications/Google"

# Wine failing is not a time-out.
status=0
TARSEL_WINE=/bin/false run "$scratch/broken.log" || status=$?
[ "$status" -eq 1 ] || { cat "$scratch/broken.log"; fail "a failing Wine ended the command with $status, not 1"; }
expect "$scratch/broken.log" "failed with status 1"
if grep -q "did not finish\|did not end" "$scratch/broken.log"; then fail "a failure was called a time-out"; fi
echo "run command: passed"
