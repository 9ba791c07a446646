#!/usr/bin/env bash
# The releases the setup tests install, made once for all of them from one
# build:
#   plain/  the release command's own release, with no server file
#   a/      plain's exe, with a setup carrying server-a.txt (https://a.example/)
#   b/      plain's exe, with a setup carrying server-b.txt (https://b.example/)
#   first/  the setup as the first release made it (tests/release/first-release),
#           carrying the same exe and a's server file, to update from
#   test-a/ as a/ and test-b/ as b/, with setups made with the test build of
#   test-b/ the plug-in (the Windows build's stop-test/), which can end a run
#           dead at any change it makes and stands in for what Wine cannot
#           show (installer/plugin/test_build.hpp); test-b's exe is plain's
#           with 4 KiB more at its end (a PE file's overlay, which Windows
#           ignores), so that the stop test tells the old game from the new
#           by their bytes
# a/ and b/ hold the exe and a setup made as the release command makes a
# release's setup (scripts/make-setup.sh); the release command's own
# --server-file is tested with its signed release.
# Beside them is the Wine prefix that every setup test starts from a copy of
# (wineprefix/), which the first of them to start makes (setup-session.sh).
#   make-setup-releases.sh <folder> <host> <Windows build folder>
set -euo pipefail
folder=$1 host=$2 windows_build=$3
repository=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../common/say-what-failed.sh
. "$repository/tests/common/say-what-failed.sh"
fail() { echo "FAILED: $*" >&2; exit 1; }
rm -rf "$folder"
mkdir -p "$folder"
"$repository/scripts/release.sh" --host "$host" --out "$folder/plain" --build "$folder/build" \
  >"$folder/plain.log" 2>&1 || { cat "$folder/plain.log"; fail "the release"; }
[ ! -e "$folder/plain/server.txt" ] || fail "a release without --server-file has a server.txt"
for name in a b; do
  mkdir -p "$folder/$name"
  printf 'https://%s.example/\r\n' "$name" >"$folder/server-$name.txt"
  cp "$folder/plain/Tarsel-PC.exe" "$folder/$name/"
  "$repository/scripts/make-setup.sh" "$folder/build" "$folder/$name/Tarsel-PC.exe" \
    "$folder/$name/Tarsel-Oduvan-Setup.exe" "$folder/server-$name.txt" >"$folder/$name.log" 2>&1 ||
    { cat "$folder/$name.log"; fail "setup $name"; }
done
for name in a b; do
  mkdir -p "$folder/test-$name"
  cp "$folder/plain/Tarsel-PC.exe" "$folder/test-$name/"
  [ "$name" = a ] || head -c 4096 /dev/zero >>"$folder/test-$name/Tarsel-PC.exe"
  "$repository/scripts/make-setup.sh" --plugin "$windows_build/stop-test" "$folder/build" \
    "$folder/test-$name/Tarsel-PC.exe" "$folder/test-$name/Tarsel-Oduvan-Setup.exe" \
    "$folder/server-$name.txt" >"$folder/test-$name.log" 2>&1 ||
    { cat "$folder/test-$name.log"; fail "the test build's setup $name"; }
done
mkdir -p "$folder/first"
makensis -V2 -INPUTCHARSET UTF8 -DLAUNCHER="$folder/plain/Tarsel-PC.exe" -DICON="$folder/build/launcher.ico" \
  -DSERVER_FILE="$folder/server-a.txt" -DOUTFILE="$folder/first/Tarsel-Oduvan-Setup.exe" \
  "$repository/tests/release/first-release/setup.nsi" >"$folder/first.log" 2>&1 ||
  { cat "$folder/first.log"; fail "the first release's setup"; }
echo "releases: plain, a, b, test-a, test-b and first in $folder"
