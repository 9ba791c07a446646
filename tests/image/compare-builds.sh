#!/usr/bin/env bash
# Checks that two builds of Tarsel-PC.exe from the same sources, made from
# nothing in build folders of different paths, have the same bytes: no time
# stamp, no build path and no other accident of the build may reach the
# image. The first is the build the tests run; the second, the exe of the
# release made for the setup tests, which the release command built afresh.
# Usage: compare-builds.sh <first build's exe> <second build's exe>
set -euo pipefail
first=$1 second=$2

if cmp "$first" "$second"; then
  echo "identical: $(stat -c %s "$first") bytes, sha256 $(sha256sum "$first" | cut -d' ' -f1)"
else
  echo "the two builds differ: $first and $second" >&2
  exit 1
fi
