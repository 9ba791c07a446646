#!/usr/bin/env bash
# The releases the setup tests install, made once for all of them:
#   a/      with --server-file server-a.txt (https://a.example/)
#   b/      with --server-file server-b.txt (https://b.example/)
#   plain/  with no server file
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
echo "releases: a, b and plain in $folder"
