#!/usr/bin/env bash
# Setup on a PC that many people use, where another account is the threat.
# Wine keeps no access-control list a program sets, and gives every program
# administrator rights, so what setup asks of Windows is read from the Wine
# server's own trace:
#  - an install for every user makes its folders with the rights Program
#    Files gives, as their own (protected) security descriptor, the moment
#    it makes them, and an update sets them again;
#  - it refuses, changing nothing, a folder other accounts could change, a
#    folder above the install that they could rename, and a network drive;
#  - it loads its plug-ins from a folder of the account's own, never from
#    %TEMP%, even when %TEMP% is C:\Windows\Temp as it is for SYSTEM;
#  - a setup without administrator rights asks for them once, by starting
#    itself again, and the copy started so never asks again: it ends with
#    14; the uninstaller asks for the installed Uninstall.exe, run in place,
#    never for a copy in a folder the player can write, and passes it no
#    folder to delete.
# Administrator rights are taken away as Windows would: setup tells them by
# whether it can create a file in Program Files, which chattr +i forbids.
#   setup-shared-pc-test.sh <scratch folder> <releases folder> <Windows build folder>
set -euo pipefail
scratch=$1 releases=$2 windows_build=$3
here=$(cd "$(dirname "$0")" && pwd)
# Runs this script again inside Wine's virtual display, the first time.
# shellcheck source=setup-session.sh
. "$here/setup-session.sh"

drive=$WINEPREFIX/drive_c
protected='D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)'
made="O:BA$protected"

echo "== the folders of an install for every user are made out of other accounts' reach"
traced "$scratch/install.trace" install_setup a '/AllUsers /D=C:\Games\Tarsel Oduvan'
server_requests "$scratch/install.trace" >"$scratch/install.requests"
for folder in 'C:\Games' 'C:\Games\Tarsel Oduvan'; do
  grep -qxF "open 80100000 2 $folder sd $made" "$scratch/install.requests" ||
    { grep -F "$folder" "$scratch/install.requests" >&2; fail "$folder was not made with the protected rights"; }
done
[ "$(machine_value CreatedFolders)" = 2 ] || fail "setup made 2 folders, and says $(machine_value CreatedFolders)"

echo "== an update sets them again"
traced "$scratch/update.trace" install_setup b
server_requests "$scratch/update.trace" >"$scratch/update.requests"
# The install folder with what is in it (SetNamedSecurityInfoW, which Wine
# merges with the inherited entries), the folder above it alone.
grep -qxF "set-security 80000004 C:\\Games $made" "$scratch/update.requests" ||
  { grep set-security "$scratch/update.requests" >&2; fail "the update did not protect C:\\Games again"; }
line=$(grep -F "set-security 80000004 C:\\Games\\Tarsel Oduvan " "$scratch/update.requests") ||
  { grep set-security "$scratch/update.requests" >&2; fail "the update did not protect the install folder again"; }
own_entries=$(sed 's/^[^ ]* [^ ]* .*Tarsel Oduvan D:[A-Z]*//; s/([A-Z]*;[A-Z]*ID;[^)]*)//g' <<<"$line")
[ "$own_entries" = "(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)" ] ||
  fail "the install folder's own entries: $own_entries"
quiet_uninstall --all-users
wait_until_gone "$drive/Games"

echo "== folders other accounts could change are refused, and nothing changes"
mkdir -p "$drive/Open" "$drive/Shared/Tarsel Oduvan" "$drive/Theirs/Tarsel Oduvan" "$drive/Open Above/Below"
chmod 0777 "$drive/Open" "$drive/Shared/Tarsel Oduvan" "$drive/Open Above"
# A folder another account made: Wine shows a folder of another Unix user
# as owned by an account it does not know.
chown 65534:65534 "$drive/Theirs/Tarsel Oduvan"
"$wine" reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null 2>&1
ln -sfn "$scratch" "$WINEPREFIX/dosdevices/n:"
"$wine" reg add 'HKLM\Software\Wine\Drives' /v r: /d floppy /f >/dev/null 2>&1
ln -sfn "$scratch" "$WINEPREFIX/dosdevices/r:"
restart_wine_server
# setup's command line after /S | the case
refusals=(
  "/AllUsers /D=C:\\Shared\\Tarsel Oduvan|an existing folder everyone may write to"
  "/AllUsers /D=C:\\Open\\Tarsel Oduvan|a folder in one that everyone may rename"
  "/AllUsers /D=C:\\Open Above\\Below\\Tarsel Oduvan|a folder two levels below one that everyone may rename"
  "/AllUsers /D=N:\\Tarsel Oduvan|a network drive"
  "/AllUsers /D=R:\\Tarsel Oduvan|a removable drive"
  "/AllUsers /D=\\\\server\\share\\Tarsel Oduvan|a network share"
  "/D=C:\\Theirs\\Tarsel Oduvan|the player alone, a folder another account made"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r arguments what <<<"$row"
  before=$(snapshot)
  status=0
  run_setup a "$arguments" || status=$?
  expect_status 18 "$status" "an install into $what"
  expect_reason "an install into $what"
  expect_unchanged "$before" "an install into $what"
  echo "  $what: $(head -c 160 "$said")"
done
# The player's own install may go into a folder setup makes there: only the
# player runs it, and the folder is theirs alone.
traced "$scratch/player.trace" install_setup a '/D=C:\Open\Tarsel Oduvan'
player_sid=$(server_requests "$scratch/player.trace" | sed -n 's/^open [0-9a-f]* 2 C:\\Open\\Tarsel Oduvan sd O:\([^D]*\)D:.*/\1/p')
[ -n "$player_sid" ] || fail "the player's folder was not made with rights of its own"
grep -qxF "open 80100000 2 C:\\Open\\Tarsel Oduvan sd O:${player_sid}D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;$player_sid)" \
  <(server_requests "$scratch/player.trace") || fail "the player's folder was made with other rights"
quiet_uninstall
wait_until_gone "$drive/Open/Tarsel Oduvan"
# An install for every user whose folder was deleted by hand, and made again
# by another account: that folder is not setup's, and a repair refuses it.
install_setup a '/AllUsers /D=C:\Dead\Tarsel Oduvan'
rm -r "$drive/Dead/Tarsel Oduvan"
mkdir "$drive/Dead/Tarsel Oduvan"
chown 65534:65534 "$drive/Dead/Tarsel Oduvan"
before=$(snapshot)
status=0
run_setup a /AllUsers || status=$?
expect_status 18 "$status" "a repair into a folder another account made since"
grep -qF "không phải do trình cài đặt tạo ra" "$said" || { cat "$said" >&2; fail "the repair gave another reason"; }
expect_unchanged "$before" "a repair into a folder another account made since"
chown 0:0 "$drive/Dead/Tarsel Oduvan"
install_setup a /AllUsers
quiet_uninstall --all-users
wait_until_gone "$drive/Dead"

# Every folder setup counts as its own is judged on an update, not only the
# install folder: one of two that another account made under its name.
install_setup a '/AllUsers /D=C:\Two\Tarsel Oduvan'
chown 65534:65534 "$drive/Two"
before=$(snapshot)
status=0
run_setup b || status=$?
expect_status 18 "$status" "an update with a folder setup made now another account's"
grep -qF "thư mục C:\Two thuộc tài khoản" "$said" || { cat "$said" >&2; fail "the update named another folder"; }
expect_unchanged "$before" "an update with a folder setup made now another account's"
chown 0:0 "$drive/Two"
quiet_uninstall --all-users
wait_until_gone "$drive/Two"

echo "== plug-ins come from the account's own folder, whatever %TEMP% is"
set_temp() { # folder
  local name
  for name in TEMP TMP; do
    "$wine" reg add 'HKCU\Environment' /v $name /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1
  done
}
set_temp 'C:\windows\temp'
temp_before=$(ls -A "$drive/windows/temp")
traced "$scratch/temp.trace" install_setup a /AllUsers
set_temp '%USERPROFILE%\Temp'
server_requests "$scratch/temp.trace" >"$scratch/temp.requests"
# The files each request opened or made, below a folder, by the rest of
# their path.
below() { # folder, requests file
  FOLDER="$1\\" awk 'BEGIN { folder = ENVIRON["FOLDER"] } $1 == "open" {
    path = $0; sub(/^open [^ ]* [^ ]* /, "", path); sub(/ sd .*/, "", path)
    if (tolower(substr(path, 1, length(folder))) == tolower(folder)) print substr(path, length(folder) + 1)
  }' "$2"
}
for plugin in TarselSetup.dll; do
  below "$(folder local-app-data)\\Temp" "$scratch/temp.requests" | grep -qxE 'ns[^\\]*\.tmp\\'"$plugin" ||
    { grep -F "$plugin" "$scratch/temp.requests" >&2; fail "$plugin was not put in a working folder of the account's own"; }
done
# In %TEMP%, NSIS only makes sure at its start that it can make a file.
in_temp=$(below 'C:\windows\temp' "$scratch/temp.requests" | grep -vxE '(ns[^\\]*\.tmp)?' || true)
[ -z "$in_temp" ] || fail "setup used C:\\windows\\temp for: $in_temp"
[ "$(ls -A "$drive/windows/temp")" = "$temp_before" ] || fail "setup left in C:\\windows\\temp: $(ls -A "$drive/windows/temp")"
quiet_uninstall --all-users
wait_until_gone "$(unix "$all_users_install")"

echo "== without administrator rights, setup asks for them once"
lock "$drive/Program Files"
before=$(snapshot)
status=0
traced "$scratch/rights.trace" pages_of a "$scratch/rights" -- /AllUsers >"$scratch/rights.pages" || status=$?
expect_status 14 "$status" "setup for every user without administrator rights"
grep -qF "box Cài hay cập nhật Tarsel Oduvan cho mọi người dùng máy tính này cần quyền quản trị" \
  "$scratch/rights.pages" || { cat "$scratch/rights.pages" >&2; fail "the copy started for rights did not say why it ended"; }
server_requests "$scratch/rights.trace" | grep '^start .*Tarsel-Oduvan-Setup.exe' >"$scratch/rights.starts" || true
[ "$(grep -c -- '/Elevated' "$scratch/rights.starts")" = 1 ] ||
  { cat "$scratch/rights.starts" >&2; fail "setup did not ask for administrator rights exactly once"; }
expect_unchanged "$before" "setup for every user without administrator rights"
unlock "$drive/Program Files"

echo "== the uninstaller asks for them for the installed Uninstall.exe, in place"
install_setup a /AllUsers
mkdir -p "$profile_unix"
echo "the player's" >"$profile_unix/Local State"
lock "$drive/Program Files"
before=$(snapshot)
status=0
# Started as the list of installed apps starts it: NSIS first copies it to
# the player's %TEMP%, and that copy runs the wizard.
traced "$scratch/un-rights.trace" pages_of_program "$all_users_install\\Uninstall.exe" "$scratch/un-rights" \
  --tick-all >"$scratch/un-rights.pages" || status=$?
unlock "$drive/Program Files"
server_requests "$scratch/un-rights.trace" | grep '^start .*Uninstall.exe\|^start .*Un.exe' >"$scratch/un-rights.starts" || true
elevated=$(grep -- '/Elevated' "$scratch/un-rights.starts" || true)
[ "$elevated" = "start $all_users_install\\Uninstall.exe \"$all_users_install\\Uninstall.exe\" /S /Elevated _?=$all_users_install" ] ||
  { cat "$scratch/un-rights.starts" "$scratch/un-rights.pages" >&2; fail "the uninstaller asked for rights for: $elevated"; }
grep -qF "box Gỡ bản Tarsel Oduvan đã cài cho mọi người dùng cần quyền quản trị" "$scratch/un-rights.pages" ||
  { cat "$scratch/un-rights.pages" >&2; fail "the uninstaller did not say it lacked rights"; }
expect_unchanged "$before" "an uninstall for every user without administrator rights"
[ -f "$profile_unix/Local State" ] || fail "an uninstall that did not happen removed the player's data"
quiet_uninstall --all-users
wait_until_gone "$(unix "$all_users_install")"
echo "shared PC: all checks passed"
