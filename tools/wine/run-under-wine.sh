#!/usr/bin/env bash
# Runs a program (a test program, a script that drives Windows programs)
# inside a virtual X display of its own, with the Wine environment of
# tools/wine/env.sh and a prefix that persists between runs.
#   run-under-wine.sh <program> <wine prefix> [program arguments...]
# The program finds the wine loader in TARSEL_WINE. Test cases lay out their
# files under TARSEL_E2E_ROOT; when the caller sets none, a folder is made
# for them and removed afterwards. A folder the caller names is theirs, and
# is left as it is.
#
# However it ends, it leaves nothing it started running: stopped by TERM,
# INT or HUP, sent to it alone (a time limit) or to its whole process group
# (Ctrl-C), it ends the program with everything the program started, the
# prefix's Windows programs and its Wine server, and the display, and only
# then removes the display's files and the folder it made. The program runs
# in a process group of its own, so that it can be stopped as a group.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Whether a process group still has a process that is not a zombie.
group_is_running() { # group id
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    # After the command name, in parentheses: state, parent, group.
    read -r -a fields <<<"${line##*) }"
    [ "${fields[0]}" != Z ] && [ "${fields[2]}" = "$1" ] && return 0
  done
  return 1
}

# Ends every process of a group: TERM first, and KILL for any process that
# has not ended a few seconds later.
stop_group() { # group id
  kill -TERM -- "-$1" 2>/dev/null || return 0
  for _ in $(seq 50); do
    group_is_running "$1" || return 0
    sleep 0.1
  done
  kill -KILL -- "-$1" 2>/dev/null || true
  for _ in $(seq 50); do
    group_is_running "$1" || return 0
    sleep 0.1
  done
  echo "run-under-wine.sh: process group $1 did not end" >&2
}

if [ -z "${TARSEL_INSIDE_DISPLAY:-}" ]; then
  export TARSEL_INSIDE_DISPLAY=1
  made=""
  if [ -z "${TARSEL_E2E_ROOT:-}" ]; then
    made=$(mktemp -d /tmp/tarsel-e2e.XXXXXX)
    export TARSEL_E2E_ROOT=$made
  fi
  # shellcheck source=env.sh
  . "$here/env.sh" "$2"
  display=$(mktemp -d /tmp/tarsel-display.XXXXXX)
  xvfb="" child=""
  clean_up() {
    trap '' INT TERM HUP
    if [ -n "$child" ]; then
      stop_group "$child"
      wait "$child" 2>/dev/null || true
    fi
    # Windows programs started through the server, outside the group, and
    # the server's own files.
    wine_stop_and_clean_up
    if [ -n "$xvfb" ]; then
      kill "$xvfb" 2>/dev/null || true
      wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$display"
    [ -z "$made" ] || rm -rf "$made"
  }
  trap 'clean_up; exit 129' HUP
  trap 'clean_up; exit 130' INT
  trap 'clean_up; exit 143' TERM

  # The display: Xvfb picks a free display number itself and writes it
  # once it accepts connections. Clients need the cookie; the server reads
  # every cookie in the file, whatever display it names.
  cookie=$(mcookie)
  : >"$display/Xauthority"
  xauth -q -f "$display/Xauthority" add :0 . "$cookie"
  mkfifo "$display/ready"
  Xvfb -displayfd 3 -nolisten tcp -auth "$display/Xauthority" -screen 0 1280x1024x24 \
    3>"$display/ready" </dev/null >"$display/Xvfb.log" 2>&1 &
  xvfb=$!
  number=""
  read -r -t 60 number <"$display/ready" || true
  if ! [[ $number =~ ^[0-9]+$ ]]; then
    echo "run-under-wine.sh: Xvfb did not start: $(cat "$display/Xvfb.log")" >&2
    clean_up
    exit 1
  fi
  xauth -q -f "$display/Xauthority" add ":$number" . "$cookie"
  export DISPLAY=":$number" XAUTHORITY="$display/Xauthority"

  # setsid makes the program's part the leader of a new process group, whose
  # id is its process id.
  setsid "$0" "$@" <&0 &
  child=$!
  status=0
  wait "$child" || status=$?
  trap '' INT TERM HUP
  clean_up
  exit $status
fi

program=$1 prefix=$2
shift 2
# shellcheck source=env.sh
. "$here/env.sh" "$prefix"
mkdir -p "$WINEPREFIX" "$HOME"
# Stopped, it ends the program at once (a command waited for in the
# foreground would hold the signal back until it ended), then the prefix's
# Windows programs.
running=""
stop_program() {
  [ -z "$running" ] || kill -TERM "$running" 2>/dev/null || true
  wine_stop
}
trap 'stop_program; exit 129' HUP
trap 'stop_program; exit 130' INT
trap 'stop_program; exit 143' TERM
trap wine_stop EXIT
# One server for the whole run, so that each program starts quickly, once
# the prefix is there (a copy must be whole before a server reads it).
wine_stop
wine_make_prefix
"$TARSEL_WINESERVER" -w
"$TARSEL_WINESERVER" -p 30
# A copy of the launcher under this name cannot load user32.dll.
wine_reg add 'HKCU\Software\Wine\AppDefaults\Tarsel-PC-nouser32.exe\DllOverrides' \
  /v user32 /d '' /f
# Every Windows installation maps .exe files to the exefile class, whose
# icon is the file's own; a new Wine prefix lacks the mapping, and its shell
# then shows a blank page for every program file.
wine_reg add 'HKCR\.exe' /ve /d exefile /f
# The virtual display has no window manager. Wine leaves the frame of a
# window it counts as managed to one, and each time such a window closes
# (every notice box) waits two seconds for the manager's word, then goes on
# without it. Windows it draws and moves itself look the same here.
wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
"$program" "$@" <&0 &
running=$!
status=0
wait "$running" || status=$?
running=""
exit $status
