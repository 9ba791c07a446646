# Sourced by the setup tests, with `scratch`, `releases` and `windows_build`
# set and the test's own arguments still in place: the first time, it makes
# the scratch folder anew and runs the test again inside
# tools/wine/run-under-wine.sh, in a new Wine prefix made for a Windows user
# whose name holds Vietnamese letters and a space; then it gives the test
# how it runs setup and reads what setup left, as the system reads it.
# shellcheck shell=bash
# shellcheck source=../common/say-what-failed.sh
. "$(dirname "${BASH_SOURCE[0]}")/../common/say-what-failed.sh"

if [ "${TARSEL_SETUP_SESSION:-}" != 1 ]; then
  # A locked file left by a test that was stopped cannot be removed as it is.
  chattr -R -i "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
  mkdir -p "$scratch"
  # Wine names the Windows user, and so the user's folder, after USER.
  export USER="Nguyễn Văn A" LOGNAME="Nguyễn Văn A" TARSEL_SETUP_SESSION=1
  runner=$(dirname "${BASH_SOURCE[0]}")/../../tools/wine/run-under-wine.sh
  # Making a prefix takes Wine several seconds of both processors; copying
  # one takes a fraction of a second. So the first setup test to start makes
  # a prefix beside the releases, made anew with them, and every test starts
  # from a copy of it. Wine links the user's folders (Desktop, Documents...)
  # by absolute path into the prefix's home: a copy's links are made again to
  # lead into its own.
  template=$(cd "$releases" && pwd)/wineprefix
  (
    flock 9
    if [ ! -f "$template.made" ]; then
      rm -rf "$template"
      "$runner" /bin/true "$template" >"$template.log" 2>&1 ||
        { cat "$template.log" >&2; exit 1; }
      : >"$template.made"
    fi
  ) 9>>"$releases/wineprefix.lock" || { echo "FAILED: could not make a Wine prefix" >&2; exit 1; }
  prefix=$(cd "$scratch" && pwd)/wineprefix
  cp -a "$template" "$prefix"
  find "$prefix/drive_c/users" -type l -print0 | while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    case $target in
      "$template" | "$template"/*) ln -sfn "$prefix${target#"$template"}" "$link" ;;
    esac
  done
  exec "$runner" "$0" "$prefix" "$@"
fi

wine=$TARSEL_WINE
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\TarselOduvan'
helpers=$windows_build/tests/e2e/helpers
tools=$windows_build/tools/wine
# The runner has set up Wine with the same prefix and home; this gives the
# test the functions that go with them.
# shellcheck source=../../tools/wine/env.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine/env.sh" "$WINEPREFIX" "$HOME"
# shellcheck source=../../tools/wine/records.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine/records.sh"

fail() { echo "FAILED: $*" >&2; exit 1; }

# The Wine server's own trace, for what Wine does not keep or show: the
# security descriptors setup gives folders, and the programs it starts.
# `traced` runs a command with a server started to trace every request
# (-d2, as WINEDEBUG=+server asks of a server a program starts) into the
# file; tools/wine's server_requests reads it (TARSEL_SERVER_REQUESTS).
wineserver=$(dirname "$TARSEL_WINE")/wineserver
# Wine reads some settings (a drive's type) only as its server starts.
restart_wine_server() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  "$wineserver" -p 30
}
traced() { # trace file, command...
  local trace=$1 status=0 server folders
  shift
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  # Those of servers that have ended must not pass for the new one's.
  folders=$(wine_server_folder_pattern)
  # shellcheck disable=SC2086
  rm -rf $folders
  "$wineserver" -f -d2 -p 5 2>"$trace" &
  server=$!
  for _ in $(seq 100); do
    compgen -G "$folders/socket" >/dev/null && break
    sleep 0.05
  done
  "$@" || status=$?
  "$wineserver" -k 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  "$wineserver" -p 30
  return $status
}
server_requests() { # trace file
  "$TARSEL_SERVER_REQUESTS" "$1"
}

# Clicks through a program's wizard as a player would, with tools/wine's
# setup_pages, picturing each page in the folder; prints a line for each
# page and for each message box, and gives the program's exit status.
pages_of_program() { # program (a Windows path), picture folder, setup_pages options...
  local program=$1 pictures=$2 status=0
  shift 2
  mkdir -p "$pictures"
  "$wine" "$tools/setup_pages.exe" "$program" "$(windows_path "$pictures")" "$@" \
    >"$pictures/pages.txt" || status=$?
  tr -d '\r' <"$pictures/pages.txt"
  return $status
}
pages_of() { # release, picture folder, setup_pages options...
  local release=$1
  shift
  pages_of_program "$(windows_path "$releases/$release/Tarsel-Oduvan-Setup.exe")" "$@"
}

# What the system reads of the install, one fact a line: the uninstall
# entry's values, the shortcuts named, and the user's special folders.
# The reporter always names the user's folders and ends with 0; under load,
# Wine now and then fails to start a program at all, so a run that gave
# nothing is tried again, and said.
report() {
  local said status attempt
  for attempt in 1 2 3; do
    status=0
    said=$("$wine" "$helpers/installed_app.exe" "$key" "$@" 2>/dev/null) || status=$?
    if [ "$status" -eq 0 ] && [ -n "$said" ]; then
      tr -d '\r' <<<"$said"
      return 0
    fi
    echo "report: Wine did not run the reporter (status $status, attempt $attempt)" >&2
  done
  fail "Wine did not run the reporter"
}
expect_line() { # report, line
  grep -qxF -- "$2" <<<"$1" || { printf '%s\n' "$1" >&2; fail "no line '$2'"; }
}
entry_value() { # name: of the entry under HKCU
  report | sed -n "s/^value $1 //p"
}
machine_value() { # name: of the entry under HKLM
  report | sed -n "s/^machine-value $1 //p"
}

# A C: path as the Unix path of the same file in the prefix.
unix() {
  local path=${1#C:}
  printf '%s/drive_c%s' "$WINEPREFIX" "${path//\\//}"
}

# Runs a Windows command line exactly as written, as Windows runs the uninstall
# entry's command lines, and gives its exit status; what it writes to
# standard error goes to the file `said`.
said=$(mktemp)
# A command that fails unchecked ends the test with the last words that
# setup or the uninstaller wrote there (tests/common/say-what-failed.sh).
say_more_on_failure() {
  [ -s "$said" ] || return 0
  echo "what the last program run as a command line wrote to standard error:"
  sed 's/^/    /' "$said"
}
run_command_line() { # command line
  local status=0
  "$wine" "$helpers/installed_app.exe" --run "$1" 2>"$said" || status=$?
  return $status
}
# Runs a release's setup silently, with more of its command line after /S.
run_setup() { # release, [rest of the command line]
  run_command_line "\"$(windows_path "$releases/$1/Tarsel-Oduvan-Setup.exe")\" /S${2:+ $2}"
}
install_setup() { # release, [rest of the command line]
  local status=0
  run_setup "$@" || status=$?
  [ $status -eq 0 ] || { cat "$said" >&2; fail "setup $1 ${2:-} ended with $status"; }
}
# The entry's QuietUninstallString, with more options before its _?=; the
# entry under HKLM when the options begin with --all-users.
quiet_uninstall() { # [--all-users] [options]
  local command
  if [ "${1:-}" = --all-users ]; then
    shift
    command=$(machine_value QuietUninstallString)
  else
    command=$(entry_value QuietUninstallString)
  fi
  [ -n "$command" ] || fail "no QuietUninstallString"
  run_command_line "${command/ \/S / /S${1:+ $1} }"
}
# An uninstall run in place hands the removal of Uninstall.exe and of the
# folders setup made to a copy of itself, which ends shortly after; it holds
# setup's lock until then, whose file Windows deletes as it ends, so the
# next snapshot sees no run under way.
wait_until_gone() { # unix path
  local path
  for path in "$1" "$(unix "$local_app_data")/Tarsel Oduvan setup.lock" \
    "$(unix "$(folder program-files)")/Tarsel Oduvan setup.lock"; do
    for _ in $(seq 100); do
      [ -e "$path" ] || continue 2
      sleep 0.1
    done
    fail "$path is still there: $(ls -A "$path")"
  done
}

# How a run that must refuse is checked: its exit status, a reason on
# standard error, and the machine as the snapshot before it.
expect_status() { # expected, actual, what
  [ "$2" -eq "$1" ] || { cat "$said" >&2; fail "$3 ended with $2, not $1"; }
}
expect_reason() { # what
  [ -s "$said" ] || fail "$1 gave no reason"
}
expect_unchanged() { # before, what
  local after
  after=$(snapshot)
  [ "$1" = "$after" ] || { diff <(printf '%s\n' "$1") <(printf '%s\n' "$after") >&2; fail "$2 changed the machine"; }
}

# Everything setup or its uninstaller may touch, to tell whether a run left
# the machine as it found it: the entry, both shortcuts, and every file and
# folder of the Windows drive outside Windows' own and the temporary folder,
# with the bytes of each file.
snapshot() {
  report "$start_menu_shortcut" "$desktop_shortcut" "$common_start_menu_shortcut" \
    "$common_desktop_shortcut"
  (cd "$WINEPREFIX/drive_c" &&
    find . \( -path ./windows -o -path './users/*/Temp' \) -prune -o -print0 |
    LC_ALL=C sort -z | xargs -0 -r stat -c '%F %s %n' &&
    find . \( -path ./windows -o -path './users/*/Temp' \) -prune -o -type f -print0 |
    LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# Files Windows would refuse to change (a running program's, or a folder
# without write rights) are emulated on the Unix side: Wine enforces neither
# file locks nor permissions as Windows does, and root ignores permissions.
locked=()
lock() { # unix path
  chattr +i "$1" 2>/dev/null && lsattr -d "$1" | cut -d' ' -f1 | grep -q i ||
    fail "cannot make $1 unchangeable with chattr +i here, which these tests need"
  locked+=("$1")
}
unlock() { # unix path
  chattr -i "$1"
}
# A desktop shortcut setup must make and cannot: the player's is gone, and
# the desktop folder unchangeable until `unlock "$desktop_folder_unix"`; an
# install or update then fails at its last steps.
forbid_desktop_shortcut() {
  desktop_folder_unix=$(readlink -f "$(unix "$(folder desktop)")")
  rm "$(unix "$desktop_shortcut")"
  lock "$desktop_folder_unix"
}
# File systems a test mounts, unmounted when it ends.
mounted=()
trap 'for path in ${locked[@]+"${locked[@]}"}; do chattr -i "$path" 2>/dev/null || true; done
      for path in ${mounted[@]+"${mounted[@]}"}; do umount -l "$path" 2>/dev/null || true; done
      rm -f "$said"' EXIT

folders=$(report)
folder() { sed -n "s/^folder $1 //p" <<<"$folders"; }
local_app_data=$(folder local-app-data)
start_menu_shortcut="$(folder programs)\\Tarsel Oduvan.lnk"
desktop_shortcut="$(folder desktop)\\Tarsel Oduvan.lnk"
default_install="$local_app_data\\Programs\\Tarsel Oduvan"
common_start_menu_shortcut="$(folder common-programs)\\Tarsel Oduvan.lnk"
common_desktop_shortcut="$(folder common-desktop)\\Tarsel Oduvan.lnk"
all_users_install="$(folder program-files)\\Tarsel Oduvan"
profile_unix=$(unix "$local_app_data")/TarselOduvan/WebData
# Windows keeps %TEMP% in %LOCALAPPDATA%\Temp, where setup makes its working
# folder; a new Wine prefix keeps it elsewhere and has no such folder.
mkdir -p "$(unix "$local_app_data")/Temp"
