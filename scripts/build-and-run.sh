#!/usr/bin/env bash
# Builds Tarsel-PC.exe, runs it under Wine as a player's PC would (with the
# Wine toolkit of tools/wine), and says what it did: the program it started,
# with that program's exact command line and arguments, any start that
# failed, the notice box it showed, the profile folder, and its exit status,
# which this command then exits with.
#
#   scripts/build-and-run.sh [--as-edge] [--server-file FILE] [--timeout SECONDS] [ARGUMENT...]
#
#   ARGUMENT...          passed to the launcher: a game address, say
#   --as-edge            for this run, put the recording stand-in at Edge's
#                        place, to see what a player's Edge is given
#   --server-file FILE   put FILE beside the launcher as its server.txt
#   --timeout SECONDS    stop the launcher after this long (default 60, or
#                        600 with a display, where its box waits for you)
#
# Wine runs in a prefix of the project's own, build/try/wineprefix, made on
# first use; nothing is written to the home folder. Without a display the
# launcher runs inside a virtual one: its notice box is read, saved as
# build/try/notice.png and closed with its OK button. With DISPLAY set, the
# box shows on your screen and waits for you. TARSEL_TRY names another
# folder for the prefix and the run's files (the tests use their own).
#
# Exit status: the launcher's; 124 when the launcher or Wine did not end in
# time; 125 when the launcher could not be started; 2 for a wrong option;
# 1 when a step before the run failed (installing the tools, the build,
# making Wine's prefix or giving it its font), with a message that names
# the step and what to do; another status of Wine's or the runner's when
# they failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() { echo "build-and-run.sh: $*" >&2; exit 2; }
# A step that failed: what failed, then what to do about it.
step_failed() { # what failed, what to do
  echo "build-and-run.sh: $1" >&2
  echo "  $2" >&2
  exit 1
}
# Any other command that fails ends the command with its name, not
# silently (inside $(...), where a failure ends nothing, it says nothing).
say_what_failed() { # status, line, command
  [[ $- == *e* ]] || return 0
  echo "build-and-run.sh: line $2: '$3' failed with status $1" >&2
}
set -o errtrace
trap 'say_what_failed $? "$LINENO" "$BASH_COMMAND"' ERR
# Paths are the caller's, relative to where the command was started.
absolute() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
as_edge="" server_file="" limit="" arguments=()
while [ $# -gt 0 ]; do
  case $1 in
    --as-edge) as_edge=1 ;;
    --server-file) [ $# -ge 2 ] || fail "--server-file needs a file"
                   server_file=$(absolute "$2"); shift ;;
    --timeout) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || fail "--timeout needs a number of seconds"
               limit=$2; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; arguments+=("$@"); break ;;
    *) arguments+=("$1") ;;
  esac
  shift
done
[ -z "$server_file" ] || [ -r "$server_file" ] || fail "cannot read $server_file"
limit=${limit:-$([ -n "${DISPLAY:-}" ] && echo 600 || echo 60)}
try=$(absolute "${TARSEL_TRY:-$root/build/try}")
cd "$root"

scripts/install-deps.sh ||
  step_failed "the tools it needs could not be installed (apt-get's words are above)." \
    "Run it as root or with sudo, on Debian, where the machine reaches Debian's packages."
scripts/build-windows.sh ||
  step_failed "the build of Tarsel-PC.exe failed (the compiler's words are above)." \
    "Mend what they name and run the command again; the build is in build/windows."
build=$root/build/windows
tools=$build/tools/wine
echo "Built $build/Tarsel-PC.exe"

run=$try/run
# Wine's own files stay under build/try too: its prefix, and the home folder
# its prefix links the user's folders to.
# shellcheck source=../tools/wine/env.sh
. tools/wine/env.sh "$try/wineprefix" "$try/home"
# shellcheck source=../tools/wine/records.sh
. tools/wine/records.sh
# However it ends, it ends the prefix's Wine server, and removes the
# server's folder in /tmp: the next run makes it again.
trap wine_stop_and_clean_up EXIT

# The prefix is ready once it has its font: a run stopped or failed before
# that gives it the font the next time, and makes it only if Wine did not.
ready=$WINEPREFIX/.tarsel-ready
if [ ! -f "$ready" ]; then
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making a 64-bit Wine prefix for this project in ${WINEPREFIX#"$root"/} (once, under a minute)..."
    if ! wine_make_prefix "$try/wineboot.log"; then
      tail -n 20 "$try/wineboot.log" | sed 's/^/    /' >&2
      step_failed "Wine could not make its prefix in $WINEPREFIX; the end of $try/wineboot.log is above." \
        "Remove $WINEPREFIX and run the command again."
    fi
  fi
  scripts/use-vietnamese-font.sh "$TARSEL_WINE" ||
    step_failed "Wine could not give its prefix the font with the Vietnamese letters (its words are above)." \
      "Run the command again; it sets the font again. If it fails each time, remove $WINEPREFIX."
  : >"$ready"
fi
# Without a display of the caller's, the launcher runs in a virtual one
# that has no window manager, and Wine, which leaves the frame of a window
# it counts as managed to one, would wait two seconds for it as the notice
# box closes: there Wine draws and moves every window itself.
managed=$([ -n "${DISPLAY:-}" ] && echo Y || echo N)
wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f ||
  step_failed "Wine could not set how its windows are framed (its words are above)." \
    "Run the command again; if it fails each time, remove $WINEPREFIX."
# A Wine server left from an earlier run may belong to another display.
wine_stop

# The stand-in goes where Edge installs, for this run only.
edge="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/Edge/Application/msedge.exe"
stand_in=$tools/stand_in.exe
remove_stand_in() {
  if [ -f "$edge" ] && cmp -s "$edge" "$stand_in"; then
    rm -f "$edge"
    rmdir -p "$(dirname "$edge")" 2>/dev/null || true
  fi
}
remove_stand_in
trap 'remove_stand_in; wine_stop_and_clean_up' EXIT
if [ -n "$as_edge" ]; then
  mkdir -p "$(dirname "$edge")"
  cp "$stand_in" "$edge"
fi

# The launcher runs from a folder of its own, so that a server.txt given
# here lies beside it and nowhere else.
rm -rf "$run" "$try/notice.png"
mkdir -p "$run/launcher"
cp "$build/Tarsel-PC.exe" "$run/launcher/"
[ -z "$server_file" ] || cp "$server_file" "$run/launcher/server.txt"
export TARSEL_TEST_RECORDS
TARSEL_TEST_RECORDS=$(windows_path "$run/starts.txt")

# The runner's job, in its record format.
{
  field program "$(windows_path "$run/launcher/Tarsel-PC.exe")"
  for element in "$(windows_path "$run/launcher/Tarsel-PC.exe")" ${arguments[@]+"${arguments[@]}"}; do
    field arg "$element"
  done
  field cwd "$(windows_path "$run/launcher")"
  field stderr "$(windows_path "$run/stderr.txt")"
  field timeout-ms "$((limit * 1000))"
  field boxes "$([ -n "${DISPLAY:-}" ] && echo leave || echo close)"
  field screenshot "$(windows_path "$try/notice.png")"
} >"$run/job.txt"

if [ -n "$as_edge" ]; then
  echo "Running it with the recording stand-in at Edge's place..."
else
  echo "Running it under Wine; this Wine has no Edge, Chrome or Brave (--as-edge puts a stand-in there)..."
fi
[ -n "${DISPLAY:-}" ] && echo "Its notice box, if any, waits for you on the screen."
runner=("$TARSEL_WINE" "$tools/run_launcher.exe"
        "$(windows_path "$run/job.txt")" "$(windows_path "$run/result.txt")")
[ -n "${DISPLAY:-}" ] || runner=(xvfb-run -a -s "-screen 0 1280x1024x24" "${runner[@]}")
# Wine's process trace shows what the launcher starts where no stand-in is
# there to record it. The runner stops the launcher after the time limit; a
# minute more is for Wine itself, should it hang.
wine_limit=$((limit + 60))
status=0
WINEDEBUG=-all,+pid,+process timeout -k 10 "$wine_limit" "${runner[@]}" \
  >"$run/wine.log" 2>&1 </dev/null || status=$?
case $status in
  0) ;;
  124 | 137)
    echo "Wine did not finish running the launcher within $wine_limit s, so it was stopped; see $run/wine.log."
    exit 124 ;;
  101) ;; # the runner could not start the launcher: the result says why
  *)
    echo "Running the launcher under Wine failed with status $status; the end of $run/wine.log:"
    tail -n 20 "$run/wine.log" | sed 's/^/    /'
    exit "$status" ;;
esac

echo
status=0
# Into a file, not a pipe: Wine programs that a command starting a session
# starts keep its output open as long as they run.
"$TARSEL_WINE" "$tools/describe_run.exe" \
  "$(windows_path "$run/result.txt")" "$(windows_path "$run/starts.txt")" \
  "$(windows_path "$run/wine.log")" </dev/null >"$run/described.txt" 2>"$run/describe.log" ||
  status=$?
if [ ! -s "$run/described.txt" ]; then
  echo "Wine did not run describe_run.exe, which reads what the launcher did (status $status):" >&2
  sed 's/^/    /' "$run/describe.log" >&2
  echo "  The run's own records are in $run; run the command again to have them read." >&2
  exit "$([ "$status" -ne 0 ] && echo "$status" || echo 1)"
fi
cat "$run/described.txt"
[ ! -f "$try/notice.png" ] || echo "The notice box as it appeared: ${try#"$root"/}/notice.png"
if [ "$status" -eq 124 ]; then
  echo "Tarsel-PC.exe did not end within $limit s, so it was stopped (--timeout sets the limit)."
fi
exit "$status"
