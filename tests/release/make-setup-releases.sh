#!/usr/bin/env bash
# The releases the setup tests install, made once for all of them:
#   a/      with --server-file server-a.txt (https://a.example/)
#   b/      with --server-file server-b.txt (https://b.example/)
#   plain/  with no server file
#   first/  the setup as the first release made it (tests/release/first-release),
#           carrying a's exe and server file, to update from
# and, beside them, the Wine prefix that every setup test starts from a copy
# of (wineprefix/), which the first of them to start makes (setup-session.sh).
#   make-setup-releases.sh <folder> <host>
set -euo pipefail
folder=$1 host=$2
repository=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }
rm -rf "$folder"
mkdir -p "$folder"
release() { # name, options...
  local name=$1
  shift
  "$repository/scripts/release.sh" --host "$host" --out "$folder/$name" --build "$folder/build" "$@" \
    >"$folder/$name.log" 2>&1 || { cat "$folder/$name.log"; fail "release $name"; }
}
for name in a b; do
  printf 'https://%s.example/\r\n' "$name" >"$folder/server-$name.txt"
  release "$name" --server-file "$folder/server-$name.txt"
  cmp -s "$folder/$name/server.txt" "$folder/server-$name.txt" || fail "release $name's server.txt"
done
release plain
[ ! -e "$folder/plain/server.txt" ] || fail "a release without --server-file has a server.txt"
mkdir -p "$folder/first"
makensis -V2 -INPUTCHARSET UTF8 -DLAUNCHER="$folder/a/Tarsel-PC.exe" -DICON="$folder/build/launcher.ico" \
  -DSERVER_FILE="$folder/server-a.txt" -DOUTFILE="$folder/first/Tarsel-Oduvan-Setup.exe" \
  "$repository/tests/release/first-release/setup.nsi" >"$folder/first.log" 2>&1 ||
  { cat "$folder/first.log"; fail "the first release's setup"; }
echo "releases: a, b, plain and first in $folder"
