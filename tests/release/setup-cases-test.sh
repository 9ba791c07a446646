#!/usr/bin/env bash
# Setup and its uninstaller under Wine, run silently the way deployment
# scripts and internet cafés run them, in the cases where they must refuse or
# keep their hands off what is not theirs:
#  - a /D= folder setup cannot use as written, or cannot make or write to,
#    a folder holding another program's files of setup's names, a game that
#    is running or that another program holds, a server.txt held against
#    reading, a game file that is read-only or not this account's to
#    change, an install in another folder, a shortcut that cannot be made
#    part way through an update: each ends with its own exit status, gives
#    its true reason, and leaves the machine exactly as it was;
#  - copies of the uninstaller, and one pointed at another folder, change
#    nothing;
#  - setup removes only the folders it made, and counts only its own files;
#  - server.txt across releases with and without one, compared by content;
#  - the desktop shortcut, which follows the player's choice and only ever
#    goes when it opens this install;
#  - "remove game data" removes the game's browser profile, a link in it as a
#    link, never entering it.
#   setup-cases-test.sh <scratch folder> <releases folder> <Windows build folder>
set -euo pipefail
scratch=$1 releases=$2 windows_build=$3
here=$(cd "$(dirname "$0")" && pwd)
# Runs this script again inside Wine's virtual display, the first time.
# shellcheck source=setup-session.sh
. "$here/setup-session.sh"

drive=$WINEPREFIX/drive_c
install_unix=$(unix "$default_install")

echo "== setup refuses what it cannot do as asked, and changes nothing"
# Which folders and command lines setup takes is the engine's decision, in
# the unit tests' tables (tests/unit/setup_options_test.cpp); here, a row of
# each way a refusal reaches setup: a path rule, the command line as NSIS
# is given it and cuts it, and what is on the disk.
echo "not a folder" >"$drive/a file"
mkdir -p "$drive/Read Only" "$drive/Games/Other" "$drive/Games/Portable"
lock "$drive/Read Only"
# Another program's uninstaller, and a copy of the game the player keeps.
echo "another program's" >"$drive/Games/Other/Uninstall.exe"
cp "$releases/a/Tarsel-PC.exe" "$drive/Games/Portable/Tarsel-PC.exe"
longer=$(printf 'Tarsel Oduvan Games %.0s' $(seq 55))
# exit status | setup's command line after /S | the case
refusals=(
  "11|/D=C:\\a file\\Tarsel Oduvan|a folder under a file"
  "11|/D=Q:\\Games\\Tarsel Oduvan|a drive that does not exist"
  "11|/D=C:\\Read Only\\Tarsel Oduvan|a folder in a folder that cannot be written to"
  "11|/D=C:\\Read Only|a folder that cannot be written to"
  "10|/D=C:\\Games\\Tarsel Oduvan.|a name Windows would shorten"
  "10|\"/D=C:\\Games\\Tarsel Oduvan\"|/D= in quotes"
  "10|/D=C:\\$longer|a command line of about 1,100 characters"
  "10|/D=C:\\Games\\Tom & Jerry|a name cmd /c would split in the uninstall command"
  "10|/D=C:\\Games\\%OS%|a name cmd /c would expand in the uninstall command"
  "17|/D=C:\\Games\\Other|a folder holding another program's Uninstall.exe"
  "17|/D=C:\\Games\\Portable|a folder holding a copy of the game that is not installed"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r expected arguments what <<<"$row"
  before=$(snapshot)
  status=0
  run_setup a "$arguments" || status=$?
  expect_status "$expected" "$status" "setup with $what"
  expect_reason "setup with $what"
  expect_unchanged "$before" "setup with $what"
  reason=$(head -n 1 "$said")
  echo "  $what: exit $status: ${reason:0:100}"
done
unlock "$drive/Read Only"
rm -r "$drive/Games"

echo "== an installed game that is running or cannot be changed, and an install elsewhere"
install_setup a
exe_unix=$install_unix/Tarsel-PC.exe
server_unix=$install_unix/server.txt
# Windows holds the file of a running program open against writing and
# deleting; another program holding it so shows the same to setup, and so
# does one that opened any other file setup replaces or deletes (a player
# may read Uninstall.exe and the shortcuts of an install for every user). An
# indexer or a scanner may let others write but not delete, which a rename
# over the file needs; and a server.txt held against reading leaves setup
# unable to tell whether it is still the one it wrote.
# file held | its sharing | how setup is run | what it says | the case
held=(
  "$exe_unix|read|run_setup b|đang chạy|an update while the game runs"
  "$exe_unix|read|quiet_uninstall|đang chạy|an uninstall while the game runs"
  "$exe_unix|read-write|run_setup b|đang chạy|an update while a scanner holds the game"
  "$server_unix|none|run_setup b|server.txt|an update while server.txt is held"
  "$server_unix|none|quiet_uninstall|server.txt|an uninstall while server.txt is held"
  "$install_unix/Uninstall.exe|read|run_setup b|đang mở tệp|an update while a player's program reads Uninstall.exe"
  "$(unix "$start_menu_shortcut")|read|quiet_uninstall|đang mở tệp|an uninstall while a program reads its shortcut"
)
for row in "${held[@]}"; do
  IFS='|' read -r file sharing command says what <<<"$row"
  before=$(snapshot)
  "$wine" "$helpers/installed_app.exe" --hold "$(windows_path "$file")" "$(windows_path "$scratch/held")" \
    "$sharing" &
  holder=$!
  for _ in $(seq 100); do [ -e "$scratch/held" ] && break; sleep 0.1; done
  [ -e "$scratch/held" ] || fail "could not hold $file open"
  status=0
  $command || status=$?
  rm "$scratch/held"
  wait "$holder"
  expect_status 12 "$status" "$what"
  grep -qF "$says" "$said" || { cat "$said" >&2; fail "$what did not say why it waits"; }
  expect_unchanged "$before" "$what"
done
# Not running, but not to be written: read-only, or not this account's.
# Wine, run as root, writes to a read-only file all the same; chattr +i
# refuses it, as Windows refuses a read-only file.
# setup's command before it | what it says | the case
unwritable=(
  "attrib +r|chỉ đọc (read-only)|an update of a read-only game"
  "attrib -r|không có quyền thay|an update of a game this account may not change"
)
for row in "${unwritable[@]}"; do
  IFS='|' read -r attrib says what <<<"$row"
  "$wine" cmd /c $attrib "$(windows_path "$exe_unix")" >/dev/null 2>&1
  before=$(snapshot)
  lock "$exe_unix"
  status=0
  run_setup b || status=$?
  unlock "$exe_unix"
  expect_status 11 "$status" "$what"
  grep -qF "$says" "$said" || { cat "$said" >&2; fail "$what gave another reason"; }
  expect_unchanged "$before" "$what"
done
status=0
run_setup b '/D=C:\Games\Tarsel Oduvan' || status=$?
expect_status 13 "$status" "an update into another folder"
expect_unchanged "$before" "an update into another folder"
# A shortcut the update must make that cannot be made, once the update has
# put the game's new files in place: they go back, server.txt (a's, not
# b's) among them.
forbid_desktop_shortcut
before=$(snapshot)
status=0
run_setup b || status=$?
expect_status 11 "$status" "an update that cannot make its desktop shortcut"
expect_reason "an update that cannot make its desktop shortcut"
expect_unchanged "$before" "an update that cannot make its desktop shortcut"
unlock "$desktop_folder_unix"
# The folder as the entry names it, written otherwise, is the same folder.
install_setup b "/D=${default_install^^}\\"
cmp -s "$install_unix/server.txt" "$releases/server-b.txt" || fail "the update did not reach the install"

echo "== copies of the uninstaller change nothing of the install"
cp -a "$install_unix" "$drive/Backup of the game"
documents=$(unix "$(folder documents)")
cp "$releases/a/Tarsel-PC.exe" "$documents/Tarsel-PC.exe"
before=$(snapshot)
status=0
run_command_line "\"C:\\Backup of the game\\Uninstall.exe\" /S _?=C:\\Backup of the game" || status=$?
expect_status 20 "$status" "a copy's uninstaller"
expect_reason "a copy's uninstaller"
expect_unchanged "$before" "a copy's uninstaller"
status=0
run_command_line "\"$default_install\\Uninstall.exe\" /S _?=$(folder documents)" || status=$?
expect_status 20 "$status" "the uninstaller pointed at Documents"
expect_unchanged "$before" "the uninstaller pointed at Documents"
# Started the usual way, a copy hands over to a temporary copy of itself and
# ends at once; that one refuses as well.
run_command_line "\"C:\\Backup of the game\\Uninstall.exe\" /S"
sleep 3
expect_unchanged "$before" "a copy's uninstaller started the usual way"
rm -rf "$drive/Backup of the game" "$documents/Tarsel-PC.exe"
quiet_uninstall
wait_until_gone "$install_unix"

echo "== setup removes only the folders it made, and counts only its files"
mkdir -p "$drive/Games"
head -c 5000000 /dev/zero >"$drive/Games/the player's.dat"
install_setup a '/D=C:\Games'
size=$(entry_value EstimatedSize)
exe_kib=$(( $(stat -c %s "$drive/Games/Tarsel-PC.exe") / 1024 ))
[ "$size" -gt "$exe_kib" ] && [ "$size" -lt 1024 ] || fail "EstimatedSize is $size KiB"
quiet_uninstall
wait_until_gone "$drive/Games/Uninstall.exe"
[ "$(ls -A "$drive/Games")" = "the player's.dat" ] || fail "left in C:\\Games: $(ls -A "$drive/Games")"
rm "$drive/Games/the player's.dat"
install_setup a '/D=C:\Games'
quiet_uninstall
wait_until_gone "$drive/Games/Uninstall.exe"
sleep 1
[ -d "$drive/Games" ] || fail "the uninstaller removed C:\\Games, which was there before setup"
install_setup a '/D=C:\New Games\Deep\Tarsel Oduvan'
[ "$(entry_value CreatedFolders)" = 3 ] || fail "setup made 3 folders, and says $(entry_value CreatedFolders)"
quiet_uninstall
wait_until_gone "$drive/New Games"

echo "== server.txt across releases, by content"
# release | what the player does before it | server.txt afterwards (a file, or none)
server_steps=(
  "a||$releases/server-a.txt"
  "plain||none"
  "a||$releases/server-a.txt"
  "b|saves it unchanged|$releases/server-b.txt"
  "a|edits it|edited"
  "plain||edited"
  "b||edited"
)
for row in "${server_steps[@]}"; do
  IFS='|' read -r release action expected <<<"$row"
  case $action in
    "saves it unchanged") cp "$install_unix/server.txt" "$scratch/copy" && sleep 1.1 &&
                          cat "$scratch/copy" >"$install_unix/server.txt" ;;
    "edits it") printf 'https://mine.example/\n' >"$install_unix/server.txt" ;;
  esac
  install_setup "$release"
  case $expected in
    none) [ ! -e "$install_unix/server.txt" ] || fail "$release kept server.txt: $(cat "$install_unix/server.txt")" ;;
    edited) grep -qxF "https://mine.example/" "$install_unix/server.txt" ||
              fail "$release replaced the player's server.txt" ;;
    *) cmp -s "$install_unix/server.txt" "$expected" || fail "after $release, server.txt is $(cat "$install_unix/server.txt" 2>&1)" ;;
  esac
done
quiet_uninstall
wait_until_gone "$install_unix/Uninstall.exe"
[ "$(ls -A "$install_unix")" = "server.txt" ] || fail "left: $(ls -A "$install_unix") (only the edited server.txt should stay)"
rm -rf "$install_unix"

echo "== the desktop shortcut"
set_desktop_choice() { # 0 or 1, as the player's last choice in the wizard
  "$wine" reg add "HKCU\\$key" /v DesktopShortcut /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
install_setup a
# The player has since unticked the box: the update removes the shortcut.
set_desktop_choice 0
install_setup a
expect_line "$(report "$desktop_shortcut")" "missing $desktop_shortcut"
expect_line "$(report "$start_menu_shortcut")" "target $default_install\\Tarsel-PC.exe"
# A shortcut of the same name that opens something else is the player's own.
"$wine" "$helpers/installed_app.exe" --make-shortcut "$desktop_shortcut" 'C:\Portable\Tarsel-PC.exe' ||
  fail "could not make the player's shortcut"
install_setup a
quiet_uninstall
wait_until_gone "$install_unix"
expect_line "$(report "$desktop_shortcut")" 'target C:\Portable\Tarsel-PC.exe'
rm "$(unix "$desktop_shortcut")"
# Setup's own shortcut goes on uninstall, whatever the last choice says.
install_setup a
set_desktop_choice 0
quiet_uninstall
wait_until_gone "$install_unix"
expect_line "$(report "$desktop_shortcut" "$start_menu_shortcut")" "missing $desktop_shortcut"
expect_line "$(report "$start_menu_shortcut")" "missing $start_menu_shortcut"

echo "== remove game data"
install_setup a
mkdir -p "$profile_unix/Default/Cache"
echo "the player's" >"$profile_unix/Default/Cache/data"
quiet_uninstall
wait_until_gone "$install_unix"
[ -f "$profile_unix/Default/Cache/data" ] || fail "an uninstall without /RemoveGameData removed the profile"
install_setup a
quiet_uninstall /RemoveGameData
wait_until_gone "$install_unix"
[ ! -e "$(dirname "$profile_unix")" ] || fail "/RemoveGameData left $(ls -AR "$(dirname "$profile_unix")")"
# A link the account's programs put in the profile, to a folder of the
# player's own: what it points to is never entered. Wine cannot remove the
# link itself (Windows can), so it stays, and the run says so.
install_setup a
saves=$(unix 'C:\Saves')
mkdir -p "$saves/Slot 1" "$profile_unix/Default/Cache"
echo "the player's save" >"$saves/Slot 1/save.dat"
echo "cached" >"$profile_unix/Default/Cache/data"
ln -s "$saves" "$profile_unix/Default/Service Worker"
quiet_uninstall /RemoveGameData || fail "/RemoveGameData with a link in the profile ended with $?: $(cat "$said")"
wait_until_gone "$install_unix"
[ "$(cat "$saves/Slot 1/save.dat" 2>&1)" = "the player's save" ] ||
  fail "/RemoveGameData went into a link: $(ls -AR "$saves" 2>&1)"
[ ! -e "$profile_unix/Default/Cache" ] || fail "/RemoveGameData left the cache beside a link"
grep -qF "Liên kết $local_app_data\TarselOduvan\WebData\Default\Service Worker trong dữ liệu của game được để nguyên" "$said" ||
  fail "the link left is not said: $(cat "$said")"
rm -rf "$saves" "$(dirname "$profile_unix")"
echo "setup cases: all checks passed"
