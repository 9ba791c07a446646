#!/usr/bin/env bash
# run-under-wine.sh removes the folder it made for the cases, and never one
# the caller named: not even the folder it is run from.
#   runner-keeps-callers-folder.sh <scratch folder> <wine prefix>
set -euo pipefail
scratch=$1 prefix=$2
runner=$(cd "$(dirname "$0")" && pwd)/run-under-wine.sh
fail() { echo "FAILED: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch/callers"
echo kept >"$scratch/callers/file"

TARSEL_E2E_ROOT=$scratch/callers "$runner" /bin/true "$prefix"
[ -f "$scratch/callers/file" ] || fail "a folder the caller named was removed"
(cd "$scratch/callers" && TARSEL_E2E_ROOT=. "$runner" /bin/true "$prefix")
[ -f "$scratch/callers/file" ] || fail "TARSEL_E2E_ROOT=. removed the current folder"

env -u TARSEL_E2E_ROOT "$runner" /bin/sh "$prefix" -c 'echo "$TARSEL_E2E_ROOT" >"$1"' sh "$scratch/made"
made=$(cat "$scratch/made")
case $made in /tmp/tarsel-e2e.*) ;; *) fail "the runner made no folder of its own: '$made'" ;; esac
[ ! -e "$made" ] || fail "the folder the runner made, $made, was left behind"
echo "runner: passed"
