#!/usr/bin/env bash
# Updates under Wine: an update either completes or leaves the old install
# working, and what the player made survives it.
#  - a full disk part way through an update (a small tmpfs as drive D:):
#    setup ends with 11 and its reason, the old game byte for byte, the
#    entry as it was, nothing of the new release left behind;
#  - the player's own shortcuts: one of setup's name that opens something
#    else is neither replaced nor removed, and one that opens the game keeps
#    its address, working folder and icon through an update;
#  - an install made by the first release, whose entry counts no folders:
#    updated, then uninstalled, it leaves the machine as before that
#    install;
#  - a dead install (its game gone) in either scope: one install, one
#    entry, and the folders setup made still counted;
#  - two setups at once: one waits for the other, and the record is right;
#    a run that cannot have its turn says so;
#  - a player's folders reached through a link: the uninstall's last step
#    still ends at once.
#   setup-updates-test.sh <scratch folder> <releases folder> <Windows build folder>
set -euo pipefail
scratch=$1 releases=$2 windows_build=$3
here=$(cd "$(dirname "$0")" && pwd)
# Runs this script again inside Wine's virtual display, the first time.
# shellcheck source=setup-session.sh
. "$here/setup-session.sh"
# Its installs for every user run the test build of setup (test-a, test-b),
# which reads the files Wine shows as the running account's as Windows
# shows an elevated administrator's: owned by Administrators.
export TARSEL_SETUP_OWNERS_AS_ADMINISTRATORS=1

drive=$WINEPREFIX/drive_c
install_unix=$(unix "$default_install")
entry() { report | grep -a '^value ' || true; }
# What the shell reads of a shortcut: its target, arguments, working folder
# and icon.
shortcut() { report "$1" | grep -aE '^(shortcut|target|working-folder|arguments|icon|missing) '; }
machine_entry() { report | grep -a '^machine-value ' || true; }

echo "== a disk that fills up part way through an update"
disk=$scratch/disk-d
mkdir -p "$disk"
# Its root with the rights of a drive's root on Windows (Wine shows a Unix
# folder every account may write to, as tmpfs makes it, as one every
# account may rename or delete what is in).
mount -t tmpfs -o size=4m,mode=0755 tmpfs "$disk" ||
  fail "cannot mount a tmpfs here, which this test needs to fill a disk"
mounted+=("$disk")
ln -sfn "$disk" "$WINEPREFIX/dosdevices/d:"
install_setup a '/D=D:\Tarsel Oduvan'
used_kib=$(du -sk "$disk" | cut -f1)
exe_kib=$(( $(stat -c %s "$releases/b/Tarsel-PC.exe") / 1024 ))
# Room for nothing new, then for the new game but not its uninstaller.
for room in 8 $(( exe_kib + 24 )); do
  mount -o remount,size=$(( used_kib + room ))k "$disk"
  before=$(snapshot)
  on_d=$(cd "$disk" && find . -print0 | LC_ALL=C sort -z | xargs -0 stat -c '%F %s %n')
  status=0
  run_setup b || status=$?
  expect_status 11 "$status" "an update with $room KiB free"
  expect_reason "an update with $room KiB free"
  cmp "$disk/Tarsel Oduvan/Tarsel-PC.exe" "$releases/a/Tarsel-PC.exe" ||
    fail "an update with $room KiB free changed the game"
  expect_unchanged "$before" "an update with $room KiB free"
  [ "$(cd "$disk" && find . -print0 | LC_ALL=C sort -z | xargs -0 stat -c '%F %s %n')" = "$on_d" ] ||
    fail "an update with $room KiB free left on D: $(ls -AR "$disk")"
  echo "  $room KiB free: exit $status: $(head -c 120 "$said")"
done
mount -o remount,size=4m "$disk"
install_setup b
cmp "$disk/Tarsel Oduvan/Tarsel-PC.exe" "$releases/b/Tarsel-PC.exe" || fail "the update with room did not install"
quiet_uninstall
wait_until_gone "$disk/Tarsel Oduvan"

echo "== the player's shortcuts"
# A desktop shortcut of setup's name that opens a copy of the game kept
# elsewhere is the player's: a new install leaves it, and so does the
# uninstall.
mkdir -p "$drive/Portable"
cp "$releases/a/Tarsel-PC.exe" "$drive/Portable/Tarsel-PC.exe"
"$wine" "$helpers/installed_app.exe" --make-shortcut "$desktop_shortcut" 'C:\Portable\Tarsel-PC.exe' ||
  fail "could not make the player's shortcut"
theirs=$(shortcut "$desktop_shortcut")
install_setup a
[ "$(shortcut "$desktop_shortcut")" = "$theirs" ] ||
  { diff <(printf '%s\n' "$theirs") <(shortcut "$desktop_shortcut") >&2; fail "a new install changed the player's desktop shortcut"; }
# The Start-menu shortcut, which the player pointed at another server.
start_menu_unix=$(unix "$start_menu_shortcut")
rm "$start_menu_unix"
"$wine" "$helpers/installed_app.exe" --make-shortcut "$start_menu_shortcut" "$default_install\\Tarsel-PC.exe" \
  'https://mine.example/' 'C:\Portable' 'C:\Portable\Tarsel-PC.exe' || fail "could not make the player's shortcut"
edited=$(shortcut "$start_menu_shortcut")
expect_line "$edited" "arguments https://mine.example/"
install_setup b
[ "$(shortcut "$start_menu_shortcut")" = "$edited" ] ||
  { diff <(printf '%s\n' "$edited") <(shortcut "$start_menu_shortcut") >&2; fail "an update changed the player's Start-menu shortcut"; }
quiet_uninstall
wait_until_gone "$install_unix"
[ "$(shortcut "$desktop_shortcut")" = "$theirs" ] || fail "the uninstall removed the player's desktop shortcut"
expect_line "$(shortcut "$start_menu_shortcut")" "missing $start_menu_shortcut"
rm "$(unix "$desktop_shortcut")"
rm -r "$drive/Portable"

echo "== an install made by the first release, updated, then uninstalled"
# Windows keeps per-user programs in %LOCALAPPDATA%\Programs, which other
# programs make too; the first release did not count it.
mkdir -p "$(dirname "$install_unix")"
before_first=$(snapshot)
install_setup first
[ -z "$(entry_value CreatedFolders)" ] || fail "the first release's entry already counts its folders"
install_setup a
[ "$(entry_value CreatedFolders)" = 1 ] || fail "the update counts $(entry_value CreatedFolders) folders made, not 1"
quiet_uninstall
wait_until_gone "$install_unix"
expect_unchanged "$before_first" "an uninstall after an update of the first release's install"

echo "== dead installs: one install, one entry"
# The all-users install's folder deleted by hand, then a plain setup /S: it
# repairs that install, in its scope.
install_setup test-a /AllUsers
rm -r "$(unix "$all_users_install")"
install_setup test-a
expect_line "$(report)" "no-key"
expect_line "$(machine_entry)" "machine-value InstallLocation $all_users_install"
expect_line "$(machine_entry)" "machine-value CreatedFolders 1"
cmp "$(unix "$all_users_install")/Tarsel-PC.exe" "$releases/test-a/Tarsel-PC.exe" || fail "the repair did not install the game"
expect_line "$(report "$common_start_menu_shortcut")" "target $all_users_install\\Tarsel-PC.exe"
quiet_uninstall --all-users
wait_until_gone "$(unix "$all_users_install")"
# The player's install deleted by hand, then an install for every user: the
# dead entry and its shortcuts go.
install_setup a
rm -r "$install_unix"
install_setup test-a /AllUsers
after=$(report "$start_menu_shortcut" "$desktop_shortcut")
expect_line "$after" "no-key"
expect_line "$after" "missing $start_menu_shortcut"
expect_line "$after" "missing $desktop_shortcut"
expect_line "$(machine_entry)" "machine-value InstallLocation $all_users_install"
quiet_uninstall --all-users
wait_until_gone "$(unix "$all_users_install")"
# Only the game deleted: the repair goes into the same folder, and the
# folders the first install made stay counted.
install_setup a '/D=C:\New Games\Tarsel Oduvan'
rm "$drive/New Games/Tarsel Oduvan/Tarsel-PC.exe"
install_setup b
[ "$(entry_value CreatedFolders)" = 2 ] || fail "the repair counts $(entry_value CreatedFolders) folders made, not 2"
quiet_uninstall
wait_until_gone "$drive/New Games"

echo "== what other programs, and runs stopped from outside, leave behind"
# Another tool's key under the entry: an update keeps it, and so does one
# that fails and puts the entry back.
install_setup a
"$wine" reg add "HKCU\\$key\\Extra" /v Note /d "another tool's" /f >/dev/null 2>&1
install_setup b
forbid_desktop_shortcut
before=$(snapshot)
status=0
run_setup a || status=$?
unlock "$desktop_folder_unix"
expect_status 11 "$status" "an update that fails with another tool's key under the entry"
expect_unchanged "$before" "an update that fails with another tool's key under the entry"
"$wine" reg query "HKCU\\$key\\Extra" /v Note >/dev/null 2>&1 || fail "the update lost another tool's key"
# A program holding Uninstall.exe open through the uninstall, letting others
# read it only: its last step can neither delete it nor rename it aside.
# Windows is asked to delete it by its own name as it next starts, and the
# journal keeps it: no entry is left for it, and the next install there,
# which uses that name again, takes the deletion back.
"$wine" "$helpers/installed_app.exe" --hold "$(windows_path "$install_unix/Uninstall.exe")" \
  "$(windows_path "$scratch/held")" &
holder=$!
for _ in $(seq 100); do [ -e "$scratch/held" ] && break; sleep 0.1; done
[ -e "$scratch/held" ] || fail "could not hold the uninstaller open"
quiet_uninstall
# The uninstall's last step ends once it has tried.
for _ in $(seq 150); do pgrep -f 'rundll32.exe' >/dev/null || break; sleep 0.1; done
rm "$scratch/held"
wait "$holder"
[ "$(ls -A "$install_unix")" = Uninstall.exe ] || fail "left in the install folder: $(ls -A "$install_unix")"
expect_line "$(report)" "no-key"
pending() {
  "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
    tr -d '\r' || true
}
held_name='Programs\Tarsel Oduvan\Uninstall.exe'
grep -qF "$held_name" <<<"$(pending)" || fail "Uninstall.exe, held, does not wait for a restart: $(pending)"
install_setup a
grep -qF "$held_name" <<<"$(pending)" && fail "the new install's Uninstall.exe waits to be deleted at the restart: $(pending)"
cmp "$install_unix/Tarsel-PC.exe" "$releases/a/Tarsel-PC.exe" || fail "the new install did not happen"
[ "$(ls -A "$install_unix")" = "$(printf 'Tarsel-PC.exe\nUninstall.exe\nserver.txt')" ] ||
  fail "the new install left beside it: $(ls -A "$install_unix")"
quiet_uninstall
wait_until_gone "$install_unix"
# Uninstall.exe that cannot be deleted but can be renamed, as Windows treats
# the file of a program that runs: it goes aside under a name of its own,
# and only that name waits for the next restart; a reinstall there keeps its
# own Uninstall.exe through the restart.
install_setup test-a
TARSEL_SETUP_DELETE_REFUSED=Uninstall.exe quiet_uninstall
for _ in $(seq 150); do pgrep -f 'rundll32.exe' >/dev/null || break; sleep 0.1; done
aside=$(find "$install_unix" -maxdepth 1 -name 'tar*.tmp' -printf '%f\n')
[ -n "$aside" ] && [ ! -e "$install_unix/Uninstall.exe" ] ||
  fail "Uninstall.exe did not go aside: $(ls -A "$install_unix")"
grep -qF "$aside" <<<"$(pending)" || fail "its name of its own does not wait for a restart: $(pending)"
grep -qF 'Uninstall.exe' <<<"$(pending)" && fail "Uninstall.exe's own name waits for a restart: $(pending)"
expect_line "$(report)" "no-key"
# A run that cannot delete it either asks for it no more than once.
TARSEL_SETUP_DELETE_REFUSED=$aside install_setup test-a
[ "$(grep -oF "$aside" <<<"$(pending)" | wc -l)" = 1 ] ||
  fail "its name waits for a restart other than once: $(pending)"
install_setup test-a
[ -z "$(find "$install_unix" -maxdepth 1 -name 'tar*.tmp')" ] || fail "the reinstall left $aside"
"$wine" wineboot -r >/dev/null 2>&1
[ -f "$install_unix/Uninstall.exe" ] || fail "the restart took the reinstall's Uninstall.exe"
quiet_uninstall
wait_until_gone "$install_unix"
# Windows refusing to start the uninstall's last step (a policy against
# rundll32, say): the uninstall says what it left, with its own status,
# and the next run of setup removes it.
install_setup a
rundll32_unix=$WINEPREFIX/drive_c/windows/system32/rundll32.exe
mv "$rundll32_unix" "$rundll32_unix.aside"
status=0
quiet_uninstall || status=$?
mv "$rundll32_unix.aside" "$rundll32_unix"
expect_status 21 "$status" "an uninstall whose last step could not start"
grep -qF 'rundll32' "$said" && grep -qF 'Uninstall.exe' "$said" ||
  { cat "$said" >&2; fail "the uninstall did not say what it left"; }
[ "$(ls -A "$install_unix")" = Uninstall.exe ] || fail "left in the install folder: $(ls -A "$install_unix")"
expect_line "$(report)" "no-key"
install_setup a
quiet_uninstall
wait_until_gone "$install_unix"
# A new install stopped from outside once its files had their names: the
# entry already names the folder (with the folders made and the bytes of
# server.txt, but nothing the list of apps shows), and the next run repairs
# the install.
install_setup a
made=$(entry_value CreatedFolders)
for value in DisplayName DisplayIcon DisplayVersion Publisher UninstallString QuietUninstallString \
  LauncherSHA256 NoModify NoRepair EstimatedSize DesktopShortcut; do
  "$wine" reg delete "HKCU\\$key" /v $value /f >/dev/null 2>&1
done
[ "$(entry | cut -d' ' -f2 | LC_ALL=C sort | paste -sd' ')" = "CreatedFolders InstallLocation ServerFileWritten" ] ||
  fail "the entry of an install stopped part way: $(entry)"
install_setup a
expect_line "$(entry)" "value DisplayName Tarsel Oduvan"
expect_line "$(entry)" "value CreatedFolders $made"
quiet_uninstall
wait_until_gone "$install_unix"

echo "== two setups at once"
pids=()
for name in first second; do
  ( status=0
    "$wine" "$helpers/installed_app.exe" --run "\"$(windows_path "$releases/test-a/Tarsel-Oduvan-Setup.exe")\" /S /AllUsers" \
      2>"$scratch/$name.said" || status=$?
    echo $status >"$scratch/$name.status" ) &
  pids+=($!)
done
wait "${pids[@]}"
for name in first second; do
  [ "$(cat "$scratch/$name.status")" = 0 ] || { cat "$scratch/$name.said" >&2; fail "the $name of two setups at once ended with $(cat "$scratch/$name.status")"; }
done
expect_line "$(machine_entry)" "machine-value CreatedFolders 1"
expect_line "$(report)" "no-key"
# A run that cannot have its turn within its wait says so, and changes
# nothing.
before=$(snapshot)
"$wine" "$helpers/installed_app.exe" --hold-setup-lock all "$(windows_path "$scratch/locked")" &
holder=$!
for _ in $(seq 100); do [ -e "$scratch/locked" ] && break; sleep 0.1; done
[ -e "$scratch/locked" ] || fail "could not hold the setup lock"
status=0
run_setup test-b || status=$?
rm "$scratch/locked"
wait "$holder"
expect_status 16 "$status" "a setup while another holds its turn"
grep -qF "đang chạy" "$said" || { cat "$said" >&2; fail "a setup while another runs gave another reason"; }
expect_unchanged "$before" "a setup while another holds its turn"
quiet_uninstall --all-users
wait_until_gone "$(unix "$all_users_install")"

echo "== a player's folders reached through a link"
# A profile moved to another drive behind a link: the uninstall's last step
# knows the lock it is handed by where the link leads, takes it over, and
# ends at once rather than wait for its own lock.
local_unix=$(unix "$local_app_data")
mv "$local_unix" "$scratch/moved-local"
ln -s "$scratch/moved-local" "$local_unix"
install_setup a
quiet_uninstall
wait_until_gone "$install_unix"
rm "$local_unix"
mv "$scratch/moved-local" "$local_unix"
echo "updates: all checks passed"
