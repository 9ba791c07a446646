#!/usr/bin/env bash
# Setup on a PC that many people use, where another account is the threat.
# Wine keeps no access-control list a program sets, gives every program
# administrator rights, and reports the account running it as the owner of
# every file the prefix's Unix user owns; so what setup asks of Windows is
# read from the Wine server's own trace, and an install for every user runs
# the test build of setup (releases/test-a, test-b), which reads such files
# as Windows shows them, owned by Administrators:
#  - the release's own setup refuses an install for every user where Wine
#    shows the running administrator's own account as the owner;
#  - an install for every user makes its folders with the rights Program
#    Files gives, as their own (protected) security descriptor, the moment
#    it makes them, its files owned by Administrators, and its lock a file
#    only administrators may open, and its registry keys owned by
#    Administrators, for administrators to change and users to read, as it
#    makes them and as an update finds them; an update sets no rights of
#    folders and files, it judges them;
#  - it refuses, changing nothing, a folder other accounts could change (at
#    any depth of the chain), a folder of its own another account owns now,
#    files in the install folder another account owns or could change, a
#    network drive, a drive that can be unplugged or whose device cannot be
#    asked; so is a player's own install outside their profile, below a
#    folder every account may rename;
#  - it loads its plug-ins from a folder of the account's own, never from
#    %TEMP%, even when %TEMP% is C:\Windows\Temp as it is for SYSTEM; the
#    copy of its plug-in that ends an uninstall with administrator rights
#    lies where only administrators write;
#  - nothing another program holds stops it: the name of the semaphore
#    earlier releases took their turn by, or a wizard left on its first
#    page; and no journal another program wrote steers it, nor one for
#    every user that names another program's folder;
#  - a setup without administrator rights asks for them once, by starting
#    itself again, and the copy started so never asks again: it ends with
#    14; once that copy has installed, the game the player asks to play on
#    the last page is started by the player's own run, never by the copy;
#    the uninstaller asks for the installed Uninstall.exe, run in place,
#    never for a copy in a folder the player can write, and passes it no
#    folder to delete.
# Administrator rights are taken away as Windows would: setup tells them by
# whether it can create a file in Program Files, which chattr +i forbids, or,
# in the test build, by TARSEL_SETUP_RIGHTS_ONLY_ELEVATED.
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

echo "== the release's setup trusts no administrator's own account for every user"
before=$(snapshot)
status=0
run_setup a /AllUsers || status=$?
expect_status 18 "$status" "the release's install for every user under Wine"
grep -qF "có thể đổi tên, xoá hoặc đổi quyền của thư mục C:\\Program Files" "$said" ||
  { cat "$said" >&2; fail "the release's refusal named something else"; }
expect_unchanged "$before" "the release's install for every user under Wine"
echo "  $(head -c 200 "$said")"
export TARSEL_SETUP_OWNERS_AS_ADMINISTRATORS=1

echo "== the folders of an install for every user are made out of other accounts' reach"
traced "$scratch/install.trace" install_setup test-a '/AllUsers /D=C:\Games\Tarsel Oduvan'
server_requests "$scratch/install.trace" >"$scratch/install.requests"
# Each folder is made under a name of setup's own beside where it goes,
# then renamed.
for parent in 'C:' 'C:\\Games'; do
  grep -qxE "open 80100000 2 $parent\\\\tar[0-9a-f]{6}\\.tmp sd $(sed 's/[()|.]/\\&/g' <<<"$made")" \
    "$scratch/install.requests" ||
    { grep -F 'tar' "$scratch/install.requests" >&2; fail "no folder was made in $parent with the protected rights"; }
done
[ -d "$drive/Games/Tarsel Oduvan" ] || fail "C:\Games\Tarsel Oduvan was not made"
# Each new file owned by Administrators, its rights the folder's.
made_files=$(grep -cE '^open [0-9a-f]+ 2 C:\\Games\\Tarsel Oduvan\\tar[0-9a-f]{6}\.tmp sd O:BA$' "$scratch/install.requests" || true)
[ "$made_files" = 3 ] || { grep -F 'tar' "$scratch/install.requests" >&2; fail "$made_files of 3 new files were made owned by Administrators"; }
# The lock: a file only administrators may open.
grep -qE '^open [0-9a-f]+ 3 C:\\Program Files\\Tarsel Oduvan setup\.lock sd O:BAD:P\(A;;FA;;;SY\)\(A;;FA;;;BA\)$' \
  "$scratch/install.requests" || { grep -F 'lock' "$scratch/install.requests" >&2; fail "the lock was not made for administrators alone"; }
[ "$(machine_value CreatedFolders)" = 2 ] || fail "setup made 2 folders, and says $(machine_value CreatedFolders)"

# Each registry key of setup's for every user: Administrators own it,
# SYSTEM and Administrators have full control, users read, nothing comes
# from the keys above; given to each key as the run opens it, whether made
# now or by an earlier release (Wine itself keeps none of it).
key_rights='O:BAD:PAI(A;CI;0xf003f;;;SY)(A;CI;0xf003f;;;BA)(A;CI;0x20019;;;BU)'
expect_key_rights() { # requests file, keys...
  local requests=$1 key
  shift
  for key in "$@"; do
    grep -qxF "open-key $key" "$requests" || fail "the run did not open $key"
    grep -qxF "set-security 80000005 $key $key_rights" "$requests" ||
      { grep -F "$key" "$requests" >&2; fail "$key was not given setup's rights"; }
  done
  grep -E '^set-security [0-9a-f]+ (Software\\TarselOduvan|Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarselOduvan)' "$requests" |
    grep -vxF -e "set-security 80000005 Software\TarselOduvan $key_rights" \
      -e "set-security 80000005 Software\TarselOduvan\Setup $key_rights" \
      -e "set-security 80000005 Software\TarselOduvan\Setup\Entry $key_rights" \
      -e "set-security 80000005 Software\Microsoft\Windows\CurrentVersion\Uninstall\TarselOduvan $key_rights" >&2 &&
    fail "a key of setup's was given other rights"
  return 0
}
expect_key_rights "$scratch/install.requests" 'Software\TarselOduvan' 'Software\TarselOduvan\Setup' \
  'Software\Microsoft\Windows\CurrentVersion\Uninstall\TarselOduvan'

echo "== an update judges the rights of its folders and files, and sets none; its keys get setup's"
traced "$scratch/update.trace" install_setup test-b
server_requests "$scratch/update.trace" >"$scratch/update.requests"
grep '^set-security' "$scratch/update.requests" | grep -v '^set-security 80000005 Software\\' >&2 &&
  fail "an update set rights of a file or folder"
expect_key_rights "$scratch/update.requests" 'Software\TarselOduvan' 'Software\TarselOduvan\Setup' \
  'Software\TarselOduvan\Setup\Entry' 'Software\Microsoft\Windows\CurrentVersion\Uninstall\TarselOduvan'

echo "== the copy of the plug-in that ends an uninstall with rights is where only administrators write"
# In the administrator's own temporary folder, that account's programs
# without elevation could swap it for a DLL of theirs, for rundll32 to run
# with the uninstall's rights.
# The trace ends with its server, once the copy has done its part too.
uninstall_all_users() {
  quiet_uninstall --all-users
  wait_until_gone "$drive/Games"
}
traced "$scratch/uninstall.trace" uninstall_all_users
server_requests "$scratch/uninstall.trace" | grep -E '^start .*rundll32' >"$scratch/uninstall.starts" || true
grep -qE '^start [^ ]*rundll32\.exe rundll32\.exe "C:\\Program Files\\tar[0-9a-f]{6}\.tmp",FinishUninstall /Finish=all ' \
  "$scratch/uninstall.starts" || { cat "$scratch/uninstall.starts" >&2; fail "the uninstall's copy of the plug-in is not in Program Files"; }

echo "== folders and files other accounts could change are refused, and nothing changes"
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
  "/AllUsers /D=Z:\\tmp\\Tarsel Oduvan|a drive whose device cannot be asked"
  "/AllUsers /D=\\\\server\\share\\Tarsel Oduvan|a network share"
  "/CurrentUser /D=C:\\Theirs\\Tarsel Oduvan|the player alone, a folder another account made"
  "/CurrentUser /D=C:\\Open\\Tarsel Oduvan|the player alone, outside their profile, in a folder everyone may rename"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r arguments what <<<"$row"
  before=$(snapshot)
  status=0
  run_setup test-a "$arguments" || status=$?
  expect_status 18 "$status" "an install into $what"
  expect_reason "an install into $what"
  expect_unchanged "$before" "an install into $what"
  echo "  $what: $(head -c 160 "$said")"
done
# Every folder setup counts as its own is judged on an update, not only the
# install folder: one of two that another account made under its name.
install_setup test-a '/AllUsers /D=C:\Two\Tarsel Oduvan'
chown 65534:65534 "$drive/Two"
before=$(snapshot)
status=0
run_setup test-b || status=$?
expect_status 18 "$status" "an update with a folder setup made now another account's"
grep -qF "thư mục C:\\Two thuộc tài khoản" "$said" || { cat "$said" >&2; fail "the update named another folder"; }
expect_unchanged "$before" "an update with a folder setup made now another account's"
chown 0:0 "$drive/Two"
quiet_uninstall --all-users
wait_until_gone "$drive/Two"
# What an update finds in the install folder: a server.txt and a DLL that
# another account put there (a folder once left open, then closed), and then
# the install folder itself left open. Neither is taken as setup's, nor the
# server.txt as the café's choice.
install_setup test-a '/AllUsers /D=C:\Planted\Tarsel Oduvan'
planted=$drive/Planted/Tarsel\ Oduvan
printf 'https://planted.example/play\n' >"$planted/server.txt"
echo "not a DLL" >"$planted/version.dll"
chown 65534:65534 "$planted/server.txt" "$planted/version.dll"
before=$(snapshot)
status=0
run_setup test-b || status=$?
expect_status 18 "$status" "an update beside another account's files"
grep -qF "tệp C:\\Planted\\Tarsel Oduvan\\server.txt thuộc tài khoản" "$said" &&
  grep -qF "tệp C:\\Planted\\Tarsel Oduvan\\version.dll thuộc tài khoản" "$said" ||
  { cat "$said" >&2; fail "the update did not name both files"; }
expect_unchanged "$before" "an update beside another account's files"
rm "$planted/version.dll" "$planted/server.txt"
chmod 0777 "$planted"
status=0
run_setup test-b || status=$?
expect_status 18 "$status" "an update of an install folder left open"
grep -qF "có thể thêm, thay hoặc xoá tệp trong thư mục C:\\Planted\\Tarsel Oduvan" "$said" ||
  { cat "$said" >&2; fail "the update of an open folder named something else"; }
chmod 0755 "$planted"
quiet_uninstall --all-users
wait_until_gone "$drive/Planted"
# An install for every user whose folder was deleted by hand, and made again
# by another account: that folder is not setup's, and a repair refuses it.
install_setup test-a '/AllUsers /D=C:\Dead\Tarsel Oduvan'
rm -r "$drive/Dead/Tarsel Oduvan"
mkdir "$drive/Dead/Tarsel Oduvan"
chown 65534:65534 "$drive/Dead/Tarsel Oduvan"
before=$(snapshot)
status=0
run_setup test-a /AllUsers || status=$?
expect_status 18 "$status" "a repair into a folder another account made since"
grep -qF "không phải do trình cài đặt tạo ra" "$said" || { cat "$said" >&2; fail "the repair gave another reason"; }
expect_unchanged "$before" "a repair into a folder another account made since"
chown 0:0 "$drive/Dead/Tarsel Oduvan"
install_setup test-a /AllUsers
quiet_uninstall --all-users
wait_until_gone "$drive/Dead"

echo "== plug-ins come from the account's own folder, whatever %TEMP% is"
set_temp() { # folder
  local name
  for name in TEMP TMP; do
    "$wine" reg add 'HKCU\Environment' /v $name /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1
  done
}
set_temp 'C:\windows\temp'
temp_before=$(ls -A "$drive/windows/temp")
traced "$scratch/temp.trace" install_setup test-a /AllUsers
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
below "$(folder local-app-data)\\Temp" "$scratch/temp.requests" | grep -qxE 'ns[^\\]*\.tmp\\TarselSetup.dll' ||
  { grep -F TarselSetup.dll "$scratch/temp.requests" >&2; fail "TarselSetup.dll was not put in a working folder of the account's own"; }
# In %TEMP%, NSIS only makes sure at its start that it can make a file.
in_temp=$(below 'C:\windows\temp' "$scratch/temp.requests" | grep -vxE '(ns[^\\]*\.tmp)?' || true)
[ -z "$in_temp" ] || fail "setup used C:\\windows\\temp for: $in_temp"
[ "$(ls -A "$drive/windows/temp")" = "$temp_before" ] || fail "setup left in C:\\windows\\temp: $(ls -A "$drive/windows/temp")"

echo "== nothing another program holds keeps setup from its turn"
# The name of the semaphore earlier releases waited for, made first by a
# program of any account: it means nothing now.
"$wine" "$helpers/installed_app.exe" --hold-semaphore 'Global\TarselOduvanSetup' "$(windows_path "$scratch/squatted")" &
holder=$!
for _ in $(seq 100); do [ -e "$scratch/squatted" ] && break; sleep 0.1; done
[ -e "$scratch/squatted" ] || fail "could not make the old lock's semaphore"
install_setup test-b
rm "$scratch/squatted"
wait "$holder"
# A player's wizard left on its first page takes no turn.
"$wine" "$releases/test-a/Tarsel-Oduvan-Setup.exe" >/dev/null 2>&1 &
wizard=$!
temp_unix=$(unix "$(folder local-app-data)")/Temp
for _ in $(seq 100); do compgen -G "$temp_unix/ns*.tmp/TarselSetup.dll" >/dev/null && break; sleep 0.1; done
compgen -G "$temp_unix/ns*.tmp/TarselSetup.dll" >/dev/null || fail "the wizard did not start"
sleep 1
install_setup test-a
kill "$wizard" 2>/dev/null || true
wait "$wizard" 2>/dev/null || true
quiet_uninstall --all-users
wait_until_gone "$(unix "$all_users_install")"

echo "== a journal another program wrote steers nothing"
# Any program of the account may write the player's journal, and a run with
# administrator rights reads it too: it names a system file to put in
# place, every user's entry to remove and a file of the player's to delete,
# none of them setup's, so the release's setup follows none of it.
install_setup a /CurrentUser
local_unix=$(unix "$(folder local-app-data)")
echo "the player's own" >"$drive/important.txt"
echo "not a game" >"$local_unix/evil.dll"
journal_text=$(printf '%s\n' 'tarsel-oduvan-setup-journal 1' \
  "run	kind=install	scope=user	folder=$default_install	state=doing" \
  "step	kind=place	path=C:\\windows\\system32\\evil.dll	scope=user	payload=launcher	temporary=	backup=$(folder local-app-data)\\evil.dll	target=	existed=0	whole=0" \
  "step	kind=remove-entry	path=	scope=all	payload=launcher	temporary=	backup=	target=	existed=0	whole=0" \
  "after	kind=delete-file	path=C:\\important.txt	scope=user	count=0")
"$wine" reg add 'HKCU\Software\TarselOduvan\Setup' /v Journal /t REG_BINARY \
  /d "$(printf '%s\n' "$journal_text" | od -An -tx1 | tr -d ' \n')" /f >/dev/null 2>&1
before=$(snapshot)
status=0
run_setup a /CurrentUser || status=$?
expect_status 21 "$status" "setup with a planted journal"
grep -qF "C:\windows\system32\evil.dll" "$said" || { cat "$said" >&2; fail "the refusal did not name the stray change"; }
expect_unchanged "$before" "setup with a planted journal"
[ ! -e "$drive/windows/system32/evil.dll" ] || fail "the planted journal put a file into system32"
"$wine" reg delete 'HKCU\Software\TarselOduvan' /f >/dev/null 2>&1
rm "$drive/important.txt" "$local_unix/evil.dll"
quiet_uninstall
wait_until_gone "$(unix "$default_install")"
# Only administrators may write every user's journal, but an
# administrator's own programs may where an earlier release's keys came to
# be owned by that administrator's account: one that names another
# program's folder, beside the install its entry names, is not followed.
install_setup test-a /AllUsers
mkdir -p "$drive/OtherApp"
echo "another program's" >"$drive/OtherApp/server.txt"
echo "another program's uninstaller" >"$drive/OtherApp/Uninstall.exe"
journal_text=$(printf '%s\n' 'tarsel-oduvan-setup-journal 1' \
  "run	kind=install	scope=all	folder=C:\\OtherApp	state=doing" \
  "step	kind=place	path=C:\\OtherApp\\server.txt	scope=all	payload=server-file	temporary=	backup=	target=	existed=0	whole=0" \
  "after	kind=delete-uninstaller	path=C:\\OtherApp\\Uninstall.exe	scope=all	count=0")
wine_reg add 'HKLM\Software\TarselOduvan\Setup' /v Journal /t REG_BINARY \
  /d "$(printf '%s\n' "$journal_text" | od -An -tx1 | tr -d ' \n')" /f
before=$(snapshot)
status=0
run_setup test-b || status=$?
expect_status 21 "$status" "setup with a planted journal for every user"
grep -qF 'C:\OtherApp' "$said" || { cat "$said" >&2; fail "the refusal did not name the other program's folder"; }
expect_unchanged "$before" "setup with a planted journal for every user"
[ "$(cat "$drive/OtherApp/server.txt" "$drive/OtherApp/Uninstall.exe")" = "another program's
another program's uninstaller" ] || fail "the planted journal for every user changed another program's files"
wine_reg delete 'HKLM\Software\TarselOduvan' /f
rm -r "$drive/OtherApp"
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

echo "== the game the player asks to play is started as the player"
# The copy started with administrator rights installs; the player's own run,
# which started it, shows the last page and starts the game, which starts
# the stand-in Edge.
edge="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/Edge/Application/msedge.exe"
mkdir -p "$(dirname "$edge")"
cp "$tools/stand_in.exe" "$edge"
status=0
TARSEL_TEST_RECORDS=$(windows_path "$scratch/played.txt") WINEDEBUG=+pid,+process TARSEL_SETUP_RIGHTS_ONLY_ELEVATED=1 pages_of test-a "$scratch/play" --play -- /AllUsers \
  >"$scratch/play.pages" 2>"$scratch/play.trace" || status=$?
expect_status 0 "$status" "a player's install for every user, with rights asked for"
# Who started whom, as tools/wine's process_starts reads the trace: a line
# "start <pid> <started pid> <command line>" for each start that started.
"$TARSEL_PROCESS_STARTS" "$scratch/play.trace" | grep -v '^start [0-9a-f]* failed ' \
  >"$scratch/play.starts" || true
started() { # pattern of the command line (grep -E): the pid each such start got
  grep -E -- "^start [0-9a-f]+ [0-9a-f]+ .*$1" "$scratch/play.starts" | cut -d' ' -f3 || true
}
starter() { # pattern of the command line (grep -E): the pid of each process that started one
  grep -E -- "^start [0-9a-f]+ [0-9a-f]+ .*$1" "$scratch/play.starts" | cut -d' ' -f2 || true
}
player=$(started 'Tarsel-Oduvan-Setup\.exe" /AllUsers$' | head -n 1)
elevated=$(started '/Elevated' | head -n 1)
game_by=$(starter 'Tarsel-PC\.exe')
[ -n "$player" ] && [ -n "$elevated" ] || { cat "$scratch/play.starts" >&2; fail "no run for rights"; }
[ "$game_by" = "$player" ] || { cat "$scratch/play.starts" >&2; fail "the game was started by $game_by, not the player's run $player (the copy with rights: $elevated)"; }
for _ in $(seq 100); do [ -s "$scratch/played.txt" ] && break; sleep 0.1; done
grep -qaxF -- "--app=https://a.example/play" "$scratch/played.txt" || fail "the game did not start Edge"
rm "$edge"

echo "== the uninstaller asks for them for the installed Uninstall.exe, in place"
install_setup test-a /AllUsers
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
