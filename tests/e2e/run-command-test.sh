#!/usr/bin/env bash
# The README's run command, as a newcomer meets it: with no display and an
# empty home folder it ends by itself, reports the fallback's notice box, the
# profile folder it made and the exit status, and writes nothing into the
# home folder; --as-edge and --server-file (relative to the caller's folder)
# show the command line Edge is given; a failed start is told apart from the
# one that started, and Wine failing from a time-out; a step that fails
# before the run (Wine's reg add, once the prefix is made) is named, with
# Wine's own words; and no run leaves the Wine server's folder in /tmp.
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

# The Wine server's folder for the command's prefix, which the server leaves
# in /tmp when it ends.
expect_no_server_folder() { # after what
  local pattern
  # shellcheck source=../../tools/wine/env.sh
  pattern=$(. "$repository/tools/wine/env.sh" "$scratch/try/wineprefix" && wine_server_folder_pattern)
  ! compgen -G "$pattern" >/dev/null || fail "$1 left the Wine server's folder $(compgen -G "$pattern")"
}

# A Wine whose reg add fails as Wine's own reg does with a key it cannot
# open: the first reg add comes once the prefix is made, to give it its font.
wine=${TARSEL_WINE:-/usr/lib/wine/wine64}
mkdir -p "$scratch/failing-reg"
cat >"$scratch/failing-reg/wine64" <<EOF
#!/bin/sh
if [ "\$1 \$2" = "reg add" ]; then
  shift 3
  exec "$wine" reg add 'HKEY_NOWHERE\Software' "\$@"
fi
exec "$wine" "\$@"
EOF
chmod +x "$scratch/failing-reg/wine64"
ln -s "$(dirname "$wine")/wineserver" "$scratch/failing-reg/wineserver"
status=0
TARSEL_WINE=$scratch/failing-reg/wine64 run "$scratch/font.log" || status=$?
[ "$status" -eq 1 ] || { cat "$scratch/font.log"; fail "a failing reg add ended the command with $status, not 1"; }
expect "$scratch/font.log" "Making a 64-bit Wine prefix"
expect "$scratch/font.log" "Wine could not put DejaVu Sans in place of Tahoma: wine reg add ended with status 1"
expect "$scratch/font.log" "reg: Invalid system key"
expect "$scratch/font.log" "Run the command again; it sets the font again."
expect_no_server_folder "a run that failed"

# The next run keeps the prefix, gives it its font and runs.
status=0
run "$scratch/fallback.log" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/fallback.log"; fail "the run ended with $status"; }
if grep -q "Making a 64-bit" "$scratch/fallback.log"; then fail "the prefix was made again"; fi
expect_no_server_folder "a run"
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
expect_no_server_folder "a run with --as-edge"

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

# Wine failing is not a time-out: Wine, which runs everything else, fails
# to run the runner.
mkdir -p "$scratch/failing-runner"
cat >"$scratch/failing-runner/wine64" <<EOF
#!/bin/sh
[ "\${1##*/}" != run_launcher.exe ] || exit 1
exec "$wine" "\$@"
EOF
chmod +x "$scratch/failing-runner/wine64"
ln -s "$(dirname "$wine")/wineserver" "$scratch/failing-runner/wineserver"
status=0
TARSEL_WINE=$scratch/failing-runner/wine64 run "$scratch/broken.log" || status=$?
[ "$status" -eq 1 ] || { cat "$scratch/broken.log"; fail "a failing Wine ended the command with $status, not 1"; }
expect "$scratch/broken.log" "failed with status 1"
if grep -q "did not finish\|did not end" "$scratch/broken.log"; then fail "a failure was called a time-out"; fi
echo "run command: passed"
