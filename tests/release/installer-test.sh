#!/usr/bin/env bash
# The setup program end to end under Wine, as a player meets it, for a
# Windows user whose name holds Vietnamese letters and a space:
#  - a silent install: the exe's bytes, the shortcuts as the shell reads
#    them, and every value of the uninstall entry;
#  - the installed launcher, started as its Start-menu shortcut starts it
#    (its target, in its working folder), starts the stand-in Edge with the
#    installed server.txt's address;
#  - an update keeps the profile, the shortcuts and an edited server.txt;
#  - a silent uninstall with the entry's QuietUninstallString, which ends
#    when it is done, removes what setup installed and keeps the profile,
#    and the install folder too once nothing else is in it; started the
#    usual way (UninstallString), it does the same;
#  - clicked through page by page, setup asks whom to install for and where,
#    and installs the game; an update asks neither.
#   installer-test.sh <scratch folder> <releases folder> <Windows build folder> <version>
set -euo pipefail
scratch=$1 releases=$2 windows_build=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
# Runs this script again inside Wine's virtual display, the first time.
# shellcheck source=setup-session.sh
. "$here/setup-session.sh"

case $local_app_data in *'\Nguyễn Văn A\'*) ;; *) fail "the user's folder is '$local_app_data'" ;; esac
install=$default_install
install_unix=$(unix "$install")

echo "== a silent install"
install_setup b
cmp "$install_unix/Tarsel-PC.exe" "$releases/b/Tarsel-PC.exe" || fail "the installed exe differs"
cmp "$install_unix/server.txt" "$releases/server-b.txt" || fail "the installed server.txt differs"
for shortcut in "$start_menu_shortcut" "$desktop_shortcut"; do
  shown=$(report "$shortcut")
  expect_line "$shown" "shortcut $shortcut"
  expect_line "$shown" "target $install\\Tarsel-PC.exe"
  expect_line "$shown" "working-folder $install"
  expect_line "$shown" "arguments "
  expect_line "$shown" "icon $install\\Tarsel-PC.exe,0"
done
installed=$(report)
for value in "DisplayName Tarsel Oduvan" "DisplayIcon $install\\Tarsel-PC.exe,0" \
  "DisplayVersion $version" "Publisher Tarsel Oduvan" "InstallLocation $install" \
  "UninstallString \"$install\\Uninstall.exe\"" \
  "QuietUninstallString \"$install\\Uninstall.exe\" /S _?=$install" "NoModify 1" "NoRepair 1"; do
  expect_line "$installed" "value $value"
done
installed_bytes=$(( $(stat -c %s "$install_unix/Tarsel-PC.exe") + $(stat -c %s "$install_unix/Uninstall.exe")
                    + $(stat -c %s "$install_unix/server.txt") ))
expect_line "$installed" "value EstimatedSize $(( (installed_bytes + 1023) / 1024 ))"

echo "== the launcher, started as its shortcut starts it"
edge="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/Edge/Application/msedge.exe"
mkdir -p "$(dirname "$edge")"
cp "$tools/stand_in.exe" "$edge"
export TARSEL_TEST_RECORDS
TARSEL_TEST_RECORDS=$(windows_path "$scratch/starts.txt")
"$wine" "$helpers/installed_app.exe" --open "$start_menu_shortcut" ||
  fail "the shortcut's launcher ended with $?"
for _ in $(seq 100); do [ -s "$scratch/starts.txt" ] && break; sleep 0.2; done
grep -qaxF -- "--app=https://b.example/play" "$scratch/starts.txt" ||
  fail "Edge was not started with server.txt's address: $(cat "$scratch/starts.txt" 2>/dev/null)"
grep -qaxF -- "$install" "$scratch/starts.txt" || fail "the game did not run in the install folder"
[ -d "$profile_unix" ] || fail "no profile folder at $profile_unix"
echo "the player's" >"$profile_unix/Local State"

echo "== updates"
install_setup a
cmp "$install_unix/server.txt" "$releases/server-a.txt" || fail "an update kept a server.txt as setup wrote it"
printf 'https://mine.example/\n' >"$install_unix/server.txt"
install_setup b
grep -qxF "https://mine.example/" "$install_unix/server.txt" || fail "an update replaced the player's server.txt"
[ -f "$profile_unix/Local State" ] || fail "an update lost the profile"
updated=$(report "$start_menu_shortcut" "$desktop_shortcut")
expect_line "$updated" "target $install\\Tarsel-PC.exe"
grep -q "^missing" <<<"$updated" && fail "an update lost a shortcut"

echo "== a silent uninstall, as the entry says"
status=0
quiet_uninstall || status=$?
[ $status -eq 0 ] || { cat "$said" >&2; fail "the uninstall ended with $status"; }
# When it ends, all but the uninstaller itself is gone.
after=$(report "$start_menu_shortcut" "$desktop_shortcut")
expect_line "$after" "no-key"
expect_line "$after" "missing $start_menu_shortcut"
expect_line "$after" "missing $desktop_shortcut"
[ ! -e "$install_unix/Tarsel-PC.exe" ] || fail "the uninstall ended with the exe still there"
wait_until_gone "$install_unix/Uninstall.exe"
# What removed it, a copy of setup's plug-in that rundll32 ran, is gone too,
# and so are the working folders of setup and its uninstaller.
temp_unix=$(unix "$local_app_data")/Temp
for _ in $(seq 100); do [ -z "$(ls -A "$temp_unix")" ] && break; sleep 0.1; done
[ -z "$(ls -A "$temp_unix")" ] || fail "left in the account's temporary folder: $(ls -A "$temp_unix")"
[ "$(ls -A "$install_unix")" = "server.txt" ] ||
  fail "left in the install folder: $(ls -A "$install_unix") (only the player's server.txt should stay)"
[ -f "$profile_unix/Local State" ] || fail "a silent uninstall removed the profile"

echo "== an uninstall started the usual way"
rm -r "$install_unix"
install_setup a
command=$(entry_value UninstallString)
# It hands over to a copy of itself in the temporary folder and ends at once.
run_command_line "$command /S"
wait_until_gone "$install_unix"
expect_line "$(report)" "no-key"
[ -f "$profile_unix/Local State" ] || fail "a silent uninstall removed the profile"

echo "== the pages, as a player clicks through them"
pages() { # release, picture folder
  mkdir -p "$2"
  "$wine" "$tools/setup_pages.exe" "$(windows_path "$releases/$1/Tarsel-Oduvan-Setup.exe")" \
    "$(windows_path "$2")" | tr -d '\r' | paste -sd' ' -
}
shown=$(pages a "$scratch/new-install") || fail "clicking through the setup's pages ended with $?"
[ "$shown" = "welcome scope folder components finish" ] || fail "a new install showed the pages: $shown"
for page in welcome scope folder components finish; do
  [ -s "$scratch/new-install/$page.png" ] || fail "no picture of the $page page"
done
cmp "$install_unix/Tarsel-PC.exe" "$releases/a/Tarsel-PC.exe" || fail "the pages did not install the exe"
shown=$(pages b "$scratch/update") || fail "clicking through an update's pages ended with $?"
[ "$shown" = "welcome components finish" ] || fail "an update showed the pages: $shown"
cmp "$install_unix/server.txt" "$releases/server-b.txt" || fail "the update's pages did not install"
echo "installer: all checks passed"
