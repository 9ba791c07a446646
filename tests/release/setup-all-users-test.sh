#!/usr/bin/env bash
# Setup for every user of a PC, as an internet café's admin installs it into
# a seat's master image, under Wine (which gives every program
# administrator rights):
#  - a silent install with /AllUsers: the files in Program Files, the entry
#    under HKLM with the build's SHA-256, the shortcuts in the all-users
#    Start menu and on the public desktop, and nothing of the admin's own;
#  - two players start the game from the all-users shortcut, each in their
#    own session: each gets a browser profile of their own, and the
#    stand-in Edge the address of the installed server.txt;
#  - an update keeps the scope it finds;
#  - the two scopes never share an install: a new install is refused while
#    the other scope has one, and each scope's uninstaller leaves the other's
#    entry, shortcuts and files as they are;
#  - the all-users uninstall removes what its setup installed and keeps
#    every player's data; asked to remove game data, it removes only the
#    data of the account that runs it;
#  - runs of both scopes at once, from one account: exactly one installs.
#   setup-all-users-test.sh <scratch folder> <releases folder> <Windows build folder>
set -euo pipefail
scratch=$1 releases=$2 windows_build=$3
here=$(cd "$(dirname "$0")" && pwd)
# Runs this script again inside Wine's virtual display, the first time.
# shellcheck source=setup-session.sh
. "$here/setup-session.sh"
# Wine reports the account running it as the owner of every file, Program
# Files among them, which an install for every user does not trust: the
# test build of setup reads them as Windows shows them, owned by
# Administrators (see setup-shared-pc-test.sh for the release's refusal).
export TARSEL_SETUP_OWNERS_AS_ADMINISTRATORS=1

install=$all_users_install
install_unix=$(unix "$install")

echo "== a silent install for every user"
install_setup test-a /AllUsers
cmp "$install_unix/Tarsel-PC.exe" "$releases/test-a/Tarsel-PC.exe" || fail "the installed exe differs"
cmp "$install_unix/server.txt" "$releases/server-a.txt" || fail "the installed server.txt differs"
shown=$(report "$common_start_menu_shortcut" "$common_desktop_shortcut" "$start_menu_shortcut" "$desktop_shortcut")
for shortcut in "$common_start_menu_shortcut" "$common_desktop_shortcut"; do
  expect_line "$(report "$shortcut")" "target $install\\Tarsel-PC.exe"
  expect_line "$(report "$shortcut")" "working-folder $install"
done
expect_line "$shown" "missing $start_menu_shortcut"
expect_line "$shown" "missing $desktop_shortcut"
expect_line "$shown" "no-key"
sha256=$(sha256sum "$releases/test-a/Tarsel-PC.exe" | cut -d' ' -f1)
grep -q "$sha256  Tarsel-PC.exe" "$releases/plain/SHA256SUMS" || fail "the release's SHA256SUMS lacks the exe"
for value in "DisplayName Tarsel Oduvan" "InstallLocation $install" "LauncherSHA256 $sha256" \
  "QuietUninstallString \"$install\\Uninstall.exe\" /S _?=$install" "CreatedFolders 1"; do
  expect_line "$shown" "machine-value $value"
done

echo "== two players start it from the all-users shortcut"
edge="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/Edge/Application/msedge.exe"
mkdir -p "$(dirname "$edge")"
cp "$tools/stand_in.exe" "$edge"
player_b='C:\users\Lê Thị B'
mkdir -p "$(unix "$player_b")/AppData/Local"
start_as() { # records file, environment settings of the player's session...
  local records=$1
  shift
  "$wine" "$helpers/installed_app.exe" --open "$common_start_menu_shortcut" \
    "TARSEL_TEST_RECORDS=$(windows_path "$records")" "$@" || fail "the launcher ended with $?"
  for _ in $(seq 100); do [ -s "$records" ] && break; sleep 0.2; done
  grep -qaxF -- "--app=https://a.example/play" "$records" ||
    fail "Edge was not started with server.txt's address: $(cat "$records" 2>/dev/null)"
}
start_as "$scratch/player-a.txt"
grep -qaxF -- "--user-data-dir=$local_app_data\\TarselOduvan\\WebData" "$scratch/player-a.txt" ||
  fail "player A's profile: $(grep -a user-data-dir "$scratch/player-a.txt")"
start_as "$scratch/player-b.txt" "USERPROFILE=$player_b" "LOCALAPPDATA=$player_b\\AppData\\Local" \
  "APPDATA=$player_b\\AppData\\Roaming" "USERNAME=Lê Thị B"
grep -qaxF -- "--user-data-dir=$player_b\\AppData\\Local\\TarselOduvan\\WebData" "$scratch/player-b.txt" ||
  fail "player B's profile: $(grep -a user-data-dir "$scratch/player-b.txt")"
profile_b=$(unix "$player_b")/AppData/Local/TarselOduvan/WebData
[ -d "$profile_unix" ] && [ -d "$profile_b" ] || fail "each player should have a profile folder"
echo "player A's" >"$profile_unix/Local State"
echo "player B's" >"$profile_b/Local State"

echo "== an update keeps the scope"
install_setup test-b
cmp "$install_unix/server.txt" "$releases/server-b.txt" || fail "the update did not reach the all-users install"
expect_line "$(report)" "no-key"

echo "== the two scopes never share an install"
before=$(snapshot)
status=0
run_setup test-a /CurrentUser || status=$?
expect_status 15 "$status" "a per-user install beside the all-users one"
expect_unchanged "$before" "a per-user install beside the all-users one"
status=0
run_setup test-a '/AllUsers /CurrentUser' || status=$?
expect_status 10 "$status" "both scopes asked for"
expect_unchanged "$before" "both scopes asked for"
# Another account's per-user install and the all-users one may both exist:
# hide the all-users entry while this account installs per user.
hide_all_users() {
  wine_reg export "HKLM\\$key" "$(windows_path "$scratch/all-users.reg")" /y
  wine_reg delete "HKLM\\$key" /f
}
show_all_users() {
  wine_reg import "$(windows_path "$scratch/all-users.reg")"
}
hide_all_users
install_setup test-a
show_all_users
expect_line "$(report)" "value InstallLocation $default_install"
expect_line "$(report)" "machine-value InstallLocation $install"
before=$(snapshot)
status=0
run_setup test-b || status=$?
expect_status 15 "$status" "setup with an install in each scope and no scope named"
expect_unchanged "$before" "setup with an install in each scope and no scope named"
# Each scope's uninstaller leaves the other's alone.
all_users_part() {
  snapshot | grep -aF -e 'machine-value' -e 'Program Files/Tarsel Oduvan' -e 'ProgramData/Microsoft' \
    -e 'users/Public/Desktop' -e "target $install" -e 'no-machine-key'
}
kept=$(all_users_part)
quiet_uninstall
wait_until_gone "$(unix "$default_install")"
expect_line "$(report "$start_menu_shortcut")" "missing $start_menu_shortcut"
[ "$kept" = "$(all_users_part)" ] ||
  { diff <(printf '%s\n' "$kept") <(all_users_part) >&2; fail "the per-user uninstall touched the all-users install"; }
hide_all_users
install_setup test-a
show_all_users
per_user_part() {
  snapshot | grep -av -e '^machine-value' -e '^no-machine-key' |
    grep -aF -e 'value ' -e "users/$USER/AppData" -e "users/$USER/Desktop" \
    -e "target $default_install" -e 'no-key'
}
kept=$(per_user_part)
quiet_uninstall --all-users
wait_until_gone "$install_unix"
[ "$kept" = "$(per_user_part)" ] ||
  { diff <(printf '%s\n' "$kept") <(per_user_part) >&2; fail "the all-users uninstall touched the per-user install"; }
expect_line "$(report "$common_start_menu_shortcut")" "missing $common_start_menu_shortcut"
expect_line "$(report)" "no-machine-key"
quiet_uninstall
wait_until_gone "$(unix "$default_install")"

echo "== the all-users uninstall keeps every player's data"
install_setup test-a /AllUsers
quiet_uninstall --all-users
wait_until_gone "$install_unix"
[ -f "$profile_unix/Local State" ] && [ -f "$profile_b/Local State" ] || fail "an uninstall removed a player's data"
install_setup test-a /AllUsers
quiet_uninstall --all-users /RemoveGameData
wait_until_gone "$install_unix"
[ ! -e "$profile_unix" ] || fail "/RemoveGameData kept the data of the account that ran it"
[ -f "$profile_b/Local State" ] || fail "/RemoveGameData removed another player's data"
after=$(report "$common_start_menu_shortcut" "$common_desktop_shortcut")
expect_line "$after" "no-machine-key"
expect_line "$after" "missing $common_start_menu_shortcut"
expect_line "$after" "missing $common_desktop_shortcut"
echo "== both scopes at once, from one account"
# Each run checks the other scope once it has its turn; an all-users run
# takes the account's per-user turn too, so that the two cannot both
# install. Started together, and with the first paused once its checks are
# made, just before its first change (the test build's
# TARSEL_SETUP_PAUSED), exactly one installs; the other ends with 15.
start_setup() { # standard error file, scope option, [more environment...]
  local said_here=$1 scope=$2
  shift 2
  env "$@" "$wine" "$helpers/installed_app.exe" --run \
    "\"$(windows_path "$releases/test-a/Tarsel-Oduvan-Setup.exe")\" /S $scope" 2>"$said_here" &
}
one_installed() { # what
  local shown entries=0
  shown=$(report)
  grep -qxF "no-key" <<<"$shown" || entries=$((entries + 1))
  grep -qxF "no-machine-key" <<<"$shown" || entries=$((entries + 1))
  [ "$entries" -eq 1 ] || { printf '%s\n' "$shown" >&2; fail "$1: $entries scopes have an install"; }
  if grep -qxF "no-key" <<<"$shown"; then
    quiet_uninstall --all-users
    wait_until_gone "$install_unix"
  else
    quiet_uninstall
    wait_until_gone "$(unix "$default_install")"
  fi
}
paused=$scratch/paused
for order in "/AllUsers /CurrentUser" "/CurrentUser /AllUsers"; do
  read -r first second <<<"$order"
  rm -f "$paused"
  start_setup "$scratch/first.txt" "$first" "TARSEL_SETUP_PAUSED=$(windows_path "$paused")"
  first_run=$!
  for _ in $(seq 200); do [ -e "$paused" ] && break; sleep 0.1; done
  [ -e "$paused" ] || fail "the $first run did not pause"
  start_setup "$scratch/second.txt" "$second"
  second_run=$!
  sleep 2
  rm "$paused"
  status=0
  wait "$first_run" || status=$?
  [ "$status" -eq 0 ] || { cat "$scratch/first.txt" >&2; fail "$first, paused, ended with $status"; }
  status=0
  wait "$second_run" || status=$?
  [ "$status" -eq 15 ] ||
    { cat "$scratch/second.txt" >&2; fail "$second, while $first was paused, ended with $status, not 15"; }
  one_installed "$second while $first was paused"
done
for round in 1 2 3; do
  start_setup "$scratch/first.txt" /AllUsers
  all_users_run=$!
  start_setup "$scratch/second.txt" /CurrentUser
  per_user_run=$!
  statuses=""
  for run in "$all_users_run" "$per_user_run"; do
    status=0
    wait "$run" || status=$?
    statuses="$statuses $status"
  done
  case $statuses in
    " 0 15" | " 15 0") ;;
    *) cat "$scratch/first.txt" "$scratch/second.txt" >&2
       fail "both scopes at once, round $round, ended with$statuses (all users, per user)" ;;
  esac
  one_installed "both scopes at once, round $round"
done

echo "all users: all checks passed"
