#!/usr/bin/env bash
# The README's run command, as a newcomer meets it: with no display and an
# empty home folder it ends by itself, reports the fallback's notice box and
# the exit status, and writes nothing into the home folder; --as-edge and
# --server-file show the command line Edge is given.
#   run-command-test.sh <scratch folder>
set -euo pipefail
scratch=$1
repository=$(cd "$(dirname "$0")/../.." && pwd)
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
[ -f "$scratch/try/notice.png" ] || fail "no screenshot of the notice box"
[ -z "$(ls -A "$scratch/home")" ] || fail "the home folder got: $(ls -A "$scratch/home")"

printf 'https://server.example/\r\n' >"$scratch/server.txt"
run "$scratch/edge.log" --as-edge --server-file "$scratch/server.txt"
expect "$scratch/edge.log" '[1] --app=https://server.example/play'
expect "$scratch/edge.log" "Profile folder: C:\\users\\"
run "$scratch/argument.log" --as-edge https://example.com
expect "$scratch/argument.log" '"C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe" --app=https://example.com/play --user-data-dir='
if grep -q "Making a 64-bit" "$scratch/argument.log"; then fail "the prefix was made twice"; fi

# The stand-in is there for one run only.
run "$scratch/after.log" || true
expect "$scratch/after.log" "started C:\\windows\\system32\\rundll32.exe"
echo "run command: passed"
