#!/usr/bin/env bash
# The setup program end to end under Wine, for a Windows user whose name
# holds Vietnamese letters and a space:
#  - a silent install: the exe's bytes, the shortcuts as the shell reads
#    them, and every value of the uninstall entry;
#  - the installed launcher, started as its Start-menu shortcut starts it
#    (its target, in its working folder), starts the stand-in Edge with the
#    installed server.txt's address;
#  - an update keeps the profile and the shortcuts, replaces a server.txt as
#    setup wrote it, and keeps one the player edited;
#  - a silent uninstall removes what setup installed and keeps the profile,
#    and the install folder too once nothing else is in it;
#  - clicked through page by page, setup installs the game too.
#   installer-test.sh <scratch folder> <host> <Windows build folder>
set -euo pipefail
scratch=$1 host=$2 windows_build=$3
here=$(cd "$(dirname "$0")" && pwd)
repository=$(cd "$here/../.." && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }

if [ "${1:-}" != --inside ]; then
  rm -rf "$scratch"
  mkdir -p "$scratch"
  for name in a b; do
    printf 'https://%s.example/\r\n' "$name" >"$scratch/server-$name.txt"
    "$repository/scripts/release.sh" --host "$host" --server-file "$scratch/server-$name.txt" \
      --out "$scratch/release-$name" --build "$scratch/build" >"$scratch/release-$name.log" 2>&1 ||
      { cat "$scratch/release-$name.log"; fail "release $name"; }
  done
  cmp -s "$scratch/release-a/server.txt" "$scratch/server-a.txt" || fail "the release's server.txt"
  # Wine names the Windows user, and so the user's folder, after USER.
  export USER="Nguyễn Văn A" LOGNAME="Nguyễn Văn A"
  exec "$repository/tests/e2e/run-under-wine.sh" "$0" "$scratch/wineprefix" \
    --inside "$scratch" "$windows_build"
fi

# Inside the virtual display, with WINEPREFIX and TARSEL_WINE set.
scratch=$2 windows_build=$3
wine=$TARSEL_WINE
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\TarselOduvan'
. "$repository/tests/e2e/wine-records.sh"
# What the system reads of the install, one fact a line.
report() {
  "$wine" "$windows_build/tests/e2e/helpers/installed_app.exe" "$key" "$@" 2>/dev/null | tr -d '\r'
}
expect_line() { # report, line
  grep -qxF -- "$2" <<<"$1" || { printf '%s\n' "$1" >&2; fail "no line '$2'"; }
}
folder() { report | sed -n "s/^folder $1 //p"; }
install_setup() { # release name
  "$wine" "$(windows_path "$scratch/release-$1/Tarsel-Oduvan-Setup.exe")" /S ||
    fail "setup $1 ended with $?"
}

local_app_data=$(folder local-app-data)
programs=$(folder programs)
desktop=$(folder desktop)
case $local_app_data in *'\Nguyễn Văn A\'*) ;; *) fail "the user's folder is $local_app_data" ;; esac
install="$local_app_data\\Programs\\Tarsel Oduvan"
start_menu_shortcut="$programs\\Tarsel Oduvan.lnk"
desktop_shortcut="$desktop\\Tarsel Oduvan.lnk"
unix() { # a C: path as a Unix path in the prefix
  local path=${1#C:}
  printf '%s/drive_c%s' "$WINEPREFIX" "${path//\\//}"
}
install_unix=$(unix "$install")
profile_unix=$(unix "$local_app_data")/TarselOduvan/WebData

echo "== a silent install"
install_setup b
cmp "$install_unix/Tarsel-PC.exe" "$scratch/release-b/Tarsel-PC.exe" || fail "the installed exe differs"
cmp "$install_unix/server.txt" "$scratch/server-b.txt" || fail "the installed server.txt differs"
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
  "DisplayVersion 1.0.0.0" "Publisher Tarsel Oduvan" "InstallLocation $install" \
  "UninstallString \"$install\\Uninstall.exe\"" \
  "QuietUninstallString \"$install\\Uninstall.exe\" /S" "NoModify 1" "NoRepair 1"; do
  expect_line "$installed" "value $value"
done
size=$(sed -n 's/^value EstimatedSize //p' <<<"$installed")
exe_kib=$(( $(stat -c %s "$install_unix/Tarsel-PC.exe") / 1024 ))
[ "$size" -gt "$exe_kib" ] && [ "$size" -lt 1024 ] || fail "EstimatedSize is $size KiB"

echo "== the launcher, started as its shortcut starts it"
edge="$WINEPREFIX/drive_c/Program Files (x86)/Microsoft/Edge/Application/msedge.exe"
mkdir -p "$(dirname "$edge")"
cp "$windows_build/tests/e2e/helpers/fake_program.exe" "$edge"
export TARSEL_TEST_RECORDS
TARSEL_TEST_RECORDS=$(windows_path "$scratch/starts.txt")
"$wine" "$windows_build/tests/e2e/helpers/installed_app.exe" --open "$start_menu_shortcut" ||
  fail "the shortcut's launcher ended with $?"
for _ in $(seq 100); do [ -s "$scratch/starts.txt" ] && break; sleep 0.2; done
grep -qaxF -- "--app=https://b.example/play" "$scratch/starts.txt" ||
  fail "Edge was not started with server.txt's address: $(cat "$scratch/starts.txt" 2>/dev/null)"
grep -qaxF -- "$install" "$scratch/starts.txt" || fail "the game did not run in the install folder"
[ -d "$profile_unix" ] || fail "no profile folder at $profile_unix"
echo "the player's" >"$profile_unix/Local State"

echo "== updates"
install_setup a
cmp "$install_unix/server.txt" "$scratch/server-a.txt" || fail "an update kept a server.txt as setup wrote it"
printf 'https://mine.example/\n' >"$install_unix/server.txt"
install_setup b
grep -qxF "https://mine.example/" "$install_unix/server.txt" || fail "an update replaced the player's server.txt"
[ -f "$profile_unix/Local State" ] || fail "an update lost the profile"
updated=$(report "$start_menu_shortcut" "$desktop_shortcut")
expect_line "$updated" "target $install\\Tarsel-PC.exe"
grep -q "^missing" <<<"$updated" && fail "an update lost a shortcut"

echo "== a silent uninstall"
uninstall() {
  local command program
  command=$(report | sed -n 's/^value QuietUninstallString //p')
  # The stored command is a Windows command line; Wine takes the program and
  # its argument apart.
  program=$(sed -n 's/^"\(.*\)" \/S$/\1/p' <<<"$command")
  [ -n "$program" ] || fail "QuietUninstallString is '$command'"
  "$wine" "$program" /S
  # The uninstaller runs on from a copy of itself in the temporary folder.
  for _ in $(seq 150); do
    report | grep -qx no-key && [ ! -e "$install_unix/Uninstall.exe" ] && return
    sleep 0.2
  done
  fail "the uninstaller did not finish"
}
uninstall
after=$(report "$start_menu_shortcut" "$desktop_shortcut")
expect_line "$after" "no-key"
expect_line "$after" "missing $start_menu_shortcut"
expect_line "$after" "missing $desktop_shortcut"
[ "$(ls -A "$install_unix")" = "server.txt" ] ||
  fail "left in the install folder: $(ls -A "$install_unix") (only the player's server.txt should stay)"
[ -f "$profile_unix/Local State" ] || fail "a silent uninstall removed the profile"

rm "$install_unix/server.txt"
install_setup a
uninstall
[ ! -e "$install_unix" ] || fail "the install folder stayed: $(ls -A "$install_unix")"
[ -f "$profile_unix/Local State" ] || fail "a silent uninstall removed the profile"
echo "== the pages, as a player clicks through them"
"$wine" "$windows_build/tests/e2e/helpers/setup_pages.exe" \
  "$(windows_path "$scratch/release-a/Tarsel-Oduvan-Setup.exe")" \
  "$(windows_path "$scratch/first-page.png")" "$(windows_path "$scratch/last-page.png")" ||
  fail "clicking through the setup's pages ended with $?"
[ -s "$scratch/first-page.png" ] && [ -s "$scratch/last-page.png" ] || fail "no pictures of the pages"
cmp "$install_unix/Tarsel-PC.exe" "$scratch/release-a/Tarsel-PC.exe" || fail "the pages did not install the exe"
echo "installer: all checks passed"
