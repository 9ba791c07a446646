#!/usr/bin/env bash
# tools/wine/run-under-wine.sh removes the folder it made for the cases, and
# never one the caller named, not even the folder it is run from; stopped
# while a Windows program runs, whichever way it is stopped (a time limit;
# TERM to the runner alone; INT to its whole process group, as Ctrl-C sends
# it), it leaves behind no process of its prefix (the program, its Windows
# programs, the Wine server), none of the server's files, no virtual display
# and none of the display's files, and not its folder.
#   runner-cleans-up.sh <scratch folder> <wine prefix>
set -euo pipefail
scratch=$1 prefix=$2
tools=$(cd "$(dirname "$0")/../.." && pwd)/tools/wine
# shellcheck source=../common/say-what-failed.sh
. "$tools/../../tests/common/say-what-failed.sh"
runner=$tools/run-under-wine.sh
fail() { echo "FAILED: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch/callers"
echo kept >"$scratch/callers/file"
# The Wine server's files for the prefix, which the server leaves in /tmp.
expect_no_server_files() { # case
  local pattern
  # shellcheck source=../../tools/wine/env.sh
  pattern=$(. "$tools/env.sh" "$prefix" && wine_server_folder_pattern)
  ! compgen -G "$pattern" >/dev/null || fail "$1 left the Wine server's files: $(compgen -G "$pattern")"
}

TARSEL_E2E_ROOT=$scratch/callers "$runner" /bin/true "$prefix"
[ -f "$scratch/callers/file" ] || fail "a folder the caller named was removed"
expect_no_server_files "a run that ended"
(cd "$scratch/callers" && TARSEL_E2E_ROOT=. "$runner" /bin/true "$prefix")
[ -f "$scratch/callers/file" ] || fail "TARSEL_E2E_ROOT=. removed the current folder"

env -u TARSEL_E2E_ROOT "$runner" /bin/sh "$prefix" -c 'echo "$TARSEL_E2E_ROOT" >"$1"' sh "$scratch/made"
made=$(cat "$scratch/made")
case $made in /tmp/tarsel-e2e.*) ;; *) fail "the runner made no folder of its own: '$made'" ;; esac
[ ! -e "$made" ] || fail "the folder the runner made, $made, was left behind"

# The program each stopped run is given: it writes down its folder and its
# display, then, like a test program going from case to case, runs one
# Windows program after another, each of which would go on for five minutes.
program='printf "%s\n" "$TARSEL_E2E_ROOT" "$DISPLAY" "$XAUTHORITY" >"$1.tmp" && mv "$1.tmp" "$1"
for case in 1 2 3; do "$TARSEL_WINE" cmd /c "ping -n 300 127.0.0.1" >/dev/null 2>&1; done'

# The processes that hold the text as a whole entry of their environment,
# or anywhere in their command line. grep finds itself too, and has ended by
# the time its line would be written.
processes_with() { # text
  local file pid command
  for file in $({ grep -lzxF -- "$1" /proc/[0-9]*/environ; grep -lzF -- "$1" /proc/[0-9]*/cmdline; } 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%%/*}
    command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") && [ -n "$command" ] && echo "$pid: $command"
  done | sort -u
  return 0
}
# True once the Windows program of the stopped run is running.
windows_program_runs() {
  local file
  for file in $(grep -lzxF -- "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null); do
    tr '\0' ' ' 2>/dev/null <"${file%/environ}/cmdline" | grep -q '^ping -n 300 ' && return 0
  done
  return 1
}
# What a stopped run may not leave: each is looked for a few times, since a
# process sent KILL needs a moment to go.
expect_nothing_left() { # case, record file
  local what=$1 record=$2 root display authority left=""
  [ -s "$record" ] || fail "$what: the program never ran"
  { read -r root; read -r display; read -r authority; } <"$record"
  [ -n "$root" ] && [ -n "$display" ] && [ -n "$authority" ] || fail "$what: record: $(cat "$record")"
  for _ in $(seq 20); do
    left=$(processes_with "WINEPREFIX=$prefix"; processes_with "$(dirname "$authority")")
    [ -z "$left" ] && break
    sleep 0.2
  done
  [ -z "$left" ] || fail "$what left processes of its prefix or display behind:
$left"
  [ ! -e "$root" ] || fail "$what left its folder $root behind"
  [ ! -e "$(dirname "$authority")" ] || fail "$what left its display's folder $(dirname "$authority") behind"
  expect_no_server_files "$what"
  echo "  $what: nothing left"
}
# Starts a run that is to be stopped, in the background, and waits until its
# Windows program runs; the run's process id is in `started`.
start_run() { # record file, [as-a-job]
  rm -f "$1"
  if [ "${2:-}" = as-a-job ]; then
    # With job control on, as in a terminal, the run gets a process group of
    # its own, and does not ignore INT, as a command started with & in a
    # script does (and so could not act on it).
    set -m
    env -u TARSEL_E2E_ROOT "$runner" /bin/sh "$prefix" -c "$program" sh "$1" &
    set +m
  else
    env -u TARSEL_E2E_ROOT "$runner" /bin/sh "$prefix" -c "$program" sh "$1" &
  fi
  started=$!
  for _ in $(seq 600); do
    [ -s "$1" ] && windows_program_runs && return 0
    kill -0 "$started" 2>/dev/null || fail "the run ended before its Windows program started"
    sleep 0.1
  done
  fail "the Windows program did not start within a minute"
}
expect_status() { # case, expected, actual
  [ "$3" -eq "$2" ] || fail "$1: the runner ended with $3, not $2"
}

echo "== stopped by a time limit"
status=0
env -u TARSEL_E2E_ROOT timeout -s TERM 20 "$runner" /bin/sh "$prefix" -c "$program" \
  sh "$scratch/limited" || status=$?
expect_status "a time limit" 124 "$status"
expect_nothing_left "a time limit" "$scratch/limited"

echo "== TERM to the runner alone"
start_run "$scratch/term"
kill -TERM "$started"
status=0
wait "$started" || status=$?
expect_status "TERM to the runner" 143 "$status"
expect_nothing_left "TERM to the runner" "$scratch/term"

echo "== INT to the runner's whole process group"
# The runner as a shell's job, in a process group of its own: Ctrl-C sends
# INT to all of that group.
start_run "$scratch/int" as-a-job
kill -INT -- "-$started"
status=0
wait "$started" || status=$?
expect_status "INT to the group" 130 "$status"
expect_nothing_left "INT to the group" "$scratch/int"
echo "runner: passed"
