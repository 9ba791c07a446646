#!/usr/bin/env bash
# tools/wine/run-under-wine.sh removes the folder it made for the cases, and
# never one the caller named, not even the folder it is run from; stopped by
# a signal, as a time limit stops it, it leaves neither its folder nor any
# Wine process of its prefix behind.
#   runner-cleans-up.sh <scratch folder> <wine prefix>
set -euo pipefail
scratch=$1 prefix=$2
runner=$(cd "$(dirname "$0")/../.." && pwd)/tools/wine/run-under-wine.sh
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

# Stopped while a Windows program runs in the prefix.
rm -f "$scratch/made"
status=0
env -u TARSEL_E2E_ROOT timeout -s TERM 20 "$runner" /bin/sh "$prefix" -c \
  'echo "$TARSEL_E2E_ROOT" >"$1"; "$TARSEL_WINE" cmd /c "ping -n 300 127.0.0.1" >/dev/null 2>&1' \
  sh "$scratch/made" || status=$?
[ "$status" -eq 124 ] || fail "the runner was not stopped by the time limit (status $status)"
made=$(cat "$scratch/made")
[ -n "$made" ] && [ ! -e "$made" ] || fail "a stopped runner left its folder $made behind"
sleep 1
for environment in /proc/[0-9]*/environ; do
  if tr '\0' '\n' <"$environment" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
    pid=${environment#/proc/}
    fail "a stopped runner left a process of its prefix behind: $(tr '\0' ' ' <"/proc/${pid%/environ}/cmdline")"
  fi
done
echo "runner: passed"
