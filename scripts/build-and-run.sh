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
# another status of Wine's or the runner's when they failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() { echo "build-and-run.sh: $*" >&2; exit 2; }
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

scripts/install-deps.sh
scripts/build-windows.sh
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

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making a 64-bit Wine prefix for this project in ${WINEPREFIX#"$root"/} (once, under a minute)..."
  wine_make_prefix "$try/wineboot.log" || fail "Wine could not make its prefix; see $try/wineboot.log"
  scripts/use-vietnamese-font.sh "$TARSEL_WINE"
fi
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
trap 'remove_stand_in; wine_stop' EXIT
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
"$TARSEL_WINE" "$tools/describe_run.exe" \
  "$(windows_path "$run/result.txt")" "$(windows_path "$run/starts.txt")" \
  "$(windows_path "$run/wine.log")" </dev/null || status=$?
[ ! -f "$try/notice.png" ] || echo "The notice box as it appeared: ${try#"$root"/}/notice.png"
if [ "$status" -eq 124 ]; then
  echo "Tarsel-PC.exe did not end within $limit s, so it was stopped (--timeout sets the limit)."
fi
exit "$status"
